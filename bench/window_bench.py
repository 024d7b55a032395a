#!/usr/bin/python3
"""window_bench.py - one run of the real Mirlonda window under Xvfb, driven as a user drives it.

Run inside an X server without a window manager (window_bench.sh starts Xvfb for every run):
  /usr/bin/python3 window_bench.py --app BUILD/mirlonda --clip CLIP --out RESULT.json --work DIR
         [--stallmeter /work/shared/tools/stallmeter.py]

The application starts with HOME pointed at DIR/home. Actions, in this order, each labelled for the
stall meter (which times how long the GUI thread takes to answer a window-manager ping):
  open      the Open button, the path typed into the open panel, Return; the first frame
  drag      the position slider's handle held down and moved for 3 s (2 px every 16 ms)
  release   the button let go where the drag ended
  jump      the handle held, moved far back in one step, let go after 50 ms
  presets   five clicks on preset thumbnails
  tabs      the three effect tabs
  sliders   two adjustment sliders dragged
  save      Save, the folder typed into the folder panel, Return, until the progress window shows (both Saves)
  job       the first 6 seconds of the job
  cancel    Escape twice in the progress window (the second press stops at once): until it is gone
  quit      a second Save, 3 s into its job Ctrl+Q: until the process has ended
While dragging, and for 2.5 s after the release and the jump, a sampler grabs the middle of the
preview about every 10 ms and counts the pictures that differ from the one before: distinct pictures
per second while dragging; after a release, when the first new picture came and when the last one
came (the settled, exact frame with the look).
Coordinates are those of the window at its first size (1180 x 760 at 0,0), as the real-window tests use.
"""
import argparse, hashlib, json, os, shutil, signal, subprocess, sys, threading, time

from Xlib import X, display
from Xlib.ext import xtest

# Places in the main window (1180 x 760 at 0,0).
OPEN, SAVE = (935, 40), (1093, 40)
TABS = [(957, 70), (1016, 70), (895, 70)]
SLIDER_Y, SLIDER_HANDLE_X = 620, 91           # the position slider's handle at 10 %
PRESETS = [(297, 684), (487, 684), (677, 684), (107, 684), (297, 684)]
SLIDERS = [((1021, 99), 60), ((1008, 324), 70)]  # an effect slider and saturation: handle, distance
SAMPLE = (275, 240, 300, 150)                 # x, y, w, h: the middle of the preview


class Sampler(threading.Thread):
    """Grabs the sample area as fast as the server allows; keeps (time, digest) of every change."""

    def __init__(self, disp_name):
        super().__init__(daemon=True)
        self.d = display.Display(disp_name)
        self.root = self.d.screen().root
        self.changes = []
        self.grabs = 0
        self.running = False
        self.quit = False
        self.last = None
        self.lock = threading.Lock()

    def run(self):
        x, y, w, h = SAMPLE
        while not self.quit:
            if not self.running:
                time.sleep(0.005)
                continue
            try:
                img = self.root.get_image(x, y, w, h, X.ZPixmap, 0xffffffff)
            except Exception:
                time.sleep(0.01)
                continue
            digest = hashlib.md5(img.data).digest()
            now = time.monotonic()
            with self.lock:
                self.grabs += 1
                if digest != self.last:
                    self.changes.append((now, digest))
                    self.last = digest
            time.sleep(0.008)

    def start_window(self):
        with self.lock:
            self.changes = []
            self.grabs = 0
            self.last = None
        self.running = True
        time.sleep(0.05)  # the first grab is the picture before
        with self.lock:
            return time.monotonic()

    def stop_window(self):
        self.running = False
        time.sleep(0.02)
        with self.lock:
            return list(self.changes), self.grabs


class Driver:
    def __init__(self, a):
        self.a = a
        self.disp_name = os.environ['DISPLAY']
        self.d = display.Display(self.disp_name)
        self.marks = os.path.join(a.work, 'marks')
        open(self.marks, 'w').close()
        self.result = {'clip': os.path.basename(a.clip), 'app': a.app}

    # --- input
    def move(self, x, y):
        xtest.fake_input(self.d, X.MotionNotify, x=x, y=y)
        self.d.sync()

    def button(self, down):
        xtest.fake_input(self.d, X.ButtonPress if down else X.ButtonRelease, 1)
        self.d.sync()

    def click(self, x, y):
        self.move(x, y)
        time.sleep(0.03)
        self.button(True)
        time.sleep(0.03)
        self.button(False)

    def mark(self, label):
        with open(self.marks, 'a') as f:
            f.write('%.6f %s\n' % (time.time(), label))
        time.sleep(0.02)  # the meter reads the marks every ping

    def xdo(self, *args, check=False):
        r = subprocess.run(['xdotool'] + list(args), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if check and r.returncode != 0:
            raise RuntimeError('xdotool %s failed' % ' '.join(args))
        return r.stdout.strip()

    def windows(self, name):
        out = self.xdo('search', '--onlyvisible', '--name', name)
        return [w for w in out.split('\n') if w]

    def wait_window(self, name, exclude=(), timeout=20.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            for w in self.windows(name):
                if w not in exclude:
                    return w
            time.sleep(0.02)
        return None

    def wait_gone(self, w, timeout=20.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if w not in self.windows('.'):
                return True
            time.sleep(0.02)
        return False

    def type_into(self, w, text):
        self.xdo('windowfocus', '--sync', w)
        self.xdo('type', '--delay', '5', text)

    # --- the run
    def start(self):
        env = dict(os.environ)
        home = os.path.join(self.a.work, 'home')
        shutil.rmtree(home, ignore_errors=True)
        os.makedirs(os.path.join(home, 'run'), mode=0o700)
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, '.config'), XDG_RUNTIME_DIR=os.path.join(home, 'run'))
        env.pop('QT_QPA_PLATFORM', None)
        env.pop('QT_QPA_PLATFORMTHEME', None)
        self.log = open(os.path.join(self.a.work, 'app.log'), 'w')
        self.app = subprocess.Popen([self.a.app], env=env, stderr=self.log, stdout=self.log)
        self.main = None
        end = time.monotonic() + 30
        while time.monotonic() < end and not self.main:
            found = self.windows('^Mirlonda$')
            self.main = found[0] if found else None
            time.sleep(0.1)
        if not self.main:
            raise RuntimeError('no main window')
        self.meter = subprocess.Popen(['/usr/bin/python3', self.a.stallmeter, '--display', self.disp_name, '--pid',
                                       str(self.app.pid), '--mark-file', self.marks, '--summary',
                                       os.path.join(self.a.work, 'stalls.txt')],
                                      stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.a.work, 'meter.log'), 'w'))
        time.sleep(1.5)
        self.sampler = Sampler(self.disp_name)
        self.sampler.start()

    def through_panel(self, text, label=None, twice=False):
        panel = self.wait_window('.', exclude=[self.main])
        if not panel:
            raise RuntimeError('no panel')
        time.sleep(0.6)
        self.type_into(panel, text)
        if twice:  # into the folder, then choose it
            self.xdo('key', 'Return')
            time.sleep(0.5)
        if label:
            self.mark(label)
        self.xdo('key', 'Return')
        return panel

    def settle_after(self, t0, seconds=2.5):
        time.sleep(seconds)
        changes, grabs = self.sampler.stop_window()
        after = [t for t, _ in changes if t > t0]
        return {'first_ms': round((after[0] - t0) * 1000) if after else None,
                'settled_ms': round((after[-1] - t0) * 1000) if after else None,
                'pictures': len(after), 'grabs': grabs}

    def run(self):
        self.start()
        r = self.result
        self.mark('open')
        self.click(*OPEN)
        panel = self.through_panel(self.a.clip)
        self.wait_gone(panel)
        time.sleep(4.0)  # one second to the first frame, then the strip

        # Drag the position slider.
        self.mark('drag')
        self.move(SLIDER_HANDLE_X, SLIDER_Y)
        time.sleep(0.05)
        self.button(True)
        time.sleep(0.1)
        t0 = self.sampler.start_window()
        x = SLIDER_HANDLE_X
        moves = 0
        while time.monotonic() - t0 < 3.0:
            x += 2
            self.move(x, SLIDER_Y)
            moves += 1
            time.sleep(0.016)
        t1 = time.monotonic()
        changes, grabs = self.sampler.stop_window()
        shown = [t for t, _ in changes if t0 < t <= t1]
        r['drag'] = {'seconds': round(t1 - t0, 2), 'moves': moves, 'pictures': len(shown),
                     'pictures_per_s': round(len(shown) / (t1 - t0), 1), 'grabs': grabs}

        self.mark('release')
        t0 = self.sampler.start_window()
        self.button(False)
        r['release'] = self.settle_after(t0)

        # A jump far back: held, moved in one step, let go.
        self.mark('jump')
        self.move(x, SLIDER_Y)
        time.sleep(0.05)
        self.button(True)
        time.sleep(0.05)
        self.move(SLIDER_HANDLE_X + 40, SLIDER_Y)
        time.sleep(0.05)
        t0 = self.sampler.start_window()
        self.button(False)
        r['jump'] = self.settle_after(t0)

        self.mark('presets')
        for p in PRESETS:
            self.click(*p)
            time.sleep(0.8)
        self.mark('tabs')
        for p in TABS:
            self.click(*p)
            time.sleep(0.8)
        self.mark('sliders')
        for (hx, hy), distance in SLIDERS:
            self.move(hx, hy)
            time.sleep(0.05)
            self.button(True)
            for step in range(0, distance, 3):
                self.move(hx + step, hy)
                time.sleep(0.02)
            self.button(False)
            time.sleep(0.8)

        # Save to the progress window, the first seconds of the job, Cancel.
        out = os.path.join(self.a.work, 'out')
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        # Labelled from the click on, so a stall after the panel's Return is
        # counted here even when a ping sent just before it is what waits.
        self.mark('save')
        self.click(*SAVE)
        self.through_panel(out + '/', twice=True)
        t0 = time.monotonic()
        progress = self.wait_window('^Converting$', timeout=30)
        r['save_to_progress_ms'] = round((time.monotonic() - t0) * 1000) if progress else None
        self.mark('job')
        time.sleep(6.0)
        self.mark('cancel')
        t0 = time.monotonic()
        if progress:
            self.type_into(progress, '')
            self.xdo('key', 'Escape')
            time.sleep(0.05)
            self.xdo('key', 'Escape')
            gone = self.wait_gone(progress, timeout=20)
            r['cancel_ms'] = round((time.monotonic() - t0) * 1000) if gone else None
        self.mark('idle')
        time.sleep(1.0)

        # Quit during a job.
        self.mark('save')
        self.click(*SAVE)
        self.through_panel(out + '/', twice=True)
        progress = self.wait_window('^Converting$', timeout=30)
        time.sleep(3.0)
        self.mark('quit')
        t0 = time.monotonic()
        self.xdo('windowfocus', '--sync', self.main)
        self.xdo('key', 'ctrl+q')
        try:
            self.app.wait(timeout=20)
            r['quit_ms'] = round((time.monotonic() - t0) * 1000)
        except subprocess.TimeoutExpired:
            r['quit_ms'] = None
            self.app.kill()
        self.sampler.quit = True
        try:
            self.meter.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.meter.send_signal(signal.SIGINT)
            self.meter.wait(timeout=10)
        r['stalls'] = read_stalls(os.path.join(self.a.work, 'stalls.txt'))
        return r


def read_stalls(path):
    stalls = {}
    try:
        lines = open(path).read().split('\n')
    except OSError:
        return stalls
    for line in lines[1:]:
        f = line.split()
        if len(f) >= 7:
            stalls.setdefault(f[0], {'longest_ms': float(f[4]), 'over_100': int(f[5]), 'sum_over_100_ms': float(f[6])})
        elif f and f[0] == 'unanswered':
            stalls['unanswered'] = line
    return stalls


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--app', required=True)
    ap.add_argument('--clip', required=True)
    ap.add_argument('--out', required=True)
    ap.add_argument('--work', required=True)
    ap.add_argument('--stallmeter', default='/work/shared/tools/stallmeter.py')
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    d = Driver(a)
    try:
        result = d.run()
    except Exception as e:
        result = d.result
        result['error'] = str(e)
        try:
            d.app.kill()
        except Exception:
            pass
    with open(a.out, 'w') as f:
        json.dump(result, f, indent=1)
    print(json.dumps(result))


if __name__ == '__main__':
    main()
