#!/usr/bin/env bash
# Starts (or stops) a one-host Slurm cluster for tests and benchmarks, as root,
# without systemd and off every real network: munged as user munge, then
# slurmctld and slurmd inside a loopback-only network namespace, with all
# their state, spool, pid and log files under one folder.
#
#   scripts/slurm-local.sh start DIR [CPUS]   prints the namespace's name
#   scripts/slurm-local.sh stop DIR
#   scripts/slurm-local.sh run DIR CMD...     runs CMD in the namespace, with
#                                             SLURM_CONF pointing at DIR's config
# CPUS (default: all but one, or all of one or two) is how many cores the jobs may use;
# the rest are kept out of their reach (CpuSpecList).
set -euo pipefail
what="${1:?usage: slurm-local.sh start|stop|run DIR ...}"
dir="${2:?usage: slurm-local.sh start|stop|run DIR ...}"
shift 2
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
ns_file="$dir/netns"

in_ns() { nsenter --net="/run/netns/$(cat "$ns_file")" env SLURM_CONF="$dir/slurm.conf" "$@"; }

stop() {
  for pidfile in "$dir/slurmd.pid" "$dir/slurmctld.pid"; do
    if [ -s "$pidfile" ]; then
      pid=$(cat "$pidfile")
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
      rm -f "$pidfile"
    fi
  done
  if [ -s "$ns_file" ]; then
    ip netns delete "$(cat "$ns_file")" 2>/dev/null || true
    rm -f "$ns_file"
  fi
}

case "$what" in
  stop) stop; exit 0 ;;
  run) in_ns "$@"; exit $? ;;
  start) ;;
  *) echo "slurm-local.sh: unknown command $what" >&2; exit 2 ;;
esac

[ "$(id -u)" -eq 0 ] || { echo "slurm-local.sh: needs root (it starts munged, slurmctld and slurmd)" >&2; exit 3; }
for tool in slurmctld slurmd sbatch sinfo munged nsenter ip; do
  command -v "$tool" >/dev/null || { echo "slurm-local.sh: $tool is missing (apt-get install slurm-wlm munge iproute2)" >&2; exit 3; }
done

total=$(nproc --all)
cpus="${1:-$(( total > 2 ? total - 1 : total ))}"
(( cpus >= 1 && cpus <= total )) || { echo "slurm-local.sh: CPUS must be 1..$total" >&2; exit 2; }

# munged: one daemon serves every network namespace through its socket.
if ! pgrep -x munged >/dev/null; then
  [ -s /etc/munge/munge.key ] || { /usr/sbin/mungekey --create --force >/dev/null 2>&1 || dd if=/dev/urandom of=/etc/munge/munge.key bs=1024 count=1 2>/dev/null; }
  chown munge:munge /etc/munge/munge.key; chmod 0400 /etc/munge/munge.key
  mkdir -p /run/munge /var/log/munge /var/lib/munge
  chown munge:munge /run/munge /var/log/munge /var/lib/munge
  runuser -u munge -- /usr/sbin/munged
fi

ns="mirlonda-slurm-$$"
ip netns add "$ns"
echo "$ns" > "$ns_file"
ip -n "$ns" link set lo up
# glibc's getaddrinfo with AI_ADDRCONFIG finds no IPv4 address when
# 127.0.0.1 is the only one.
ip -n "$ns" addr add 127.0.0.2/8 dev lo

host=$(hostname -s)
mkdir -p "$dir/state" "$dir/spool"
chown -R slurm:slurm "$dir/state" 2>/dev/null || true
# Cores out of the jobs' reach: the last ones.
reserved=""
if (( cpus < total )); then reserved="CpuSpecList=$(seq -s, "$cpus" $(( total - 1 )))"; fi
sockets=1
cat > "$dir/slurm.conf" <<CONF
ClusterName=mirlonda
SlurmctldHost=$host(127.0.0.1)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CommunicationParameters=NoInAddrAny
ProctrackType=proctrack/linuxproc
TaskPlugin=task/affinity
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/backfill
# Jobs whose dependencies are met start within a second (a test cluster).
SchedulerParameters=bf_interval=1,sched_interval=1,batch_sched_delay=0,sched_min_interval=0
ReturnToService=2
MpiDefault=none
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
SlurmctldPort=16817
SlurmdPort=16818
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
MinJobAge=300
KillWait=5
NodeName=$host NodeAddr=127.0.0.1 CPUs=$total Sockets=$sockets CoresPerSocket=$total ThreadsPerCore=1 RealMemory=$(( $(awk '/MemTotal/ {print $2}' /proc/meminfo) / 1024 - 512 )) $reserved State=UNKNOWN
PartitionName=main Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF

in_ns slurmctld -f "$dir/slurm.conf"
in_ns slurmd -f "$dir/slurm.conf"
for _ in $(seq 1 100); do
  state=$(in_ns sinfo -h -o %t 2>/dev/null | head -n 1 || true)
  [ "$state" = idle ] && { echo "$ns"; exit 0; }
  sleep 0.1
done
echo "slurm-local.sh: the cluster did not come up (sinfo says '${state:-nothing}'); see $dir/slurmctld.log and $dir/slurmd.log" >&2
tail -n 5 "$dir/slurmctld.log" "$dir/slurmd.log" >&2 || true
stop
exit 4
