#pragma once
// Media tools that misbehave on purpose, for the tests of how failures are
// named: a folder with the real ffprobe and an ffmpeg script that runs the
// real ffmpeg, except for the runs whose arguments contain a given text.
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace faketools {

// The folder (fresh, named `name`) of the tools; returns the fake ffmpeg's
// path. `action` is shell code run instead of the real ffmpeg when the
// arguments contain `when`; "$REAL" is the real ffmpeg. ffprobe is a link to
// the real one, so files are still described truly.
inline QString ffmpegThat(const QString &name, const QString &when, const QString &action)
{
    const QString folder = testenv::freshFolder(name);
    const QString script = folder + QStringLiteral("/ffmpeg");
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(QStringLiteral("#!/bin/sh\n"
                           "REAL='%1'\n"
                           "case \" $* \" in\n"
                           "  *'%2'*) %3 ;;\n"
                           "esac\n"
                           "exec \"$REAL\" \"$@\"\n")
                .arg(testenv::ffmpeg(), when, action)
                .toUtf8());
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::link(testenv::ffprobe(), folder + QStringLiteral("/ffprobe"));
    return script;
}

// The environment of a tool run that finds `ffmpeg` (and its ffprobe) first
// on the PATH.
inline QProcessEnvironment pathFirst(const QString &ffmpeg)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), QFileInfo(ffmpeg).absolutePath() + QLatin1Char(':') + env.value("PATH"));
    return env;
}

} // namespace faketools
