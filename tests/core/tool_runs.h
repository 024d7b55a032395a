#pragma once
// The command-line render and the conversion engine run on a clip as users
// run them, with the real tools or with media tools that misbehave on
// purpose: a folder with the real ffprobe and an ffmpeg script that runs the
// real ffmpeg, except for the runs whose arguments contain a given text.
#include "job/ConversionEngine.h"
#include "media/Probe.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <optional>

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

// mirlonda-render with `args`, finding `ffmpeg` first on the PATH (the
// real one when empty); its status and standard error.
struct RenderOutcome {
    int status = -1;
    QString err;
};
inline RenderOutcome renderWith(const QString &ffmpeg, const QStringList &args)
{
    // The child takes this process's environment, PATH changed for the run.
    const QByteArray path = qgetenv("PATH");
    if (!ffmpeg.isEmpty())
        qputenv("PATH", pathFirst(ffmpeg).value(QStringLiteral("PATH")).toLocal8Bit());
    RenderOutcome outcome;
    QByteArray errors;
    testenv::runProgramBytes(QStringLiteral(MIRLONDA_BINARY_DIR "/mirlonda-render"), args, {}, &outcome.status, &errors);
    qputenv("PATH", path);
    outcome.err = QString::fromUtf8(errors);
    return outcome;
}

// A whole conversion job run by the engine, checks first: how it ended.
struct EngineOutcome {
    std::optional<conversion::Outcome> outcome;
    QString message;
};
inline EngineOutcome convertWith(const QString &ffmpeg, const QString &clip, const QString &outputFolder)
{
    conversion::Job job;
    job.ffmpegPath = ffmpeg;
    auto record = std::make_shared<NodeImageInformation>();
    record->setSPath(clip);
    storeProbe(*record, probeMedia(ffmpeg, clip));
    job.record = record;
    job.outputFolder = outputFolder;
    job.workFolder = testenv::freshFolder(QStringLiteral("engine-run-work"));
    EngineOutcome run;
    const QString refused = conversion::problemBeforeStarting(job, {});
    if (!refused.isEmpty()) {
        run.outcome = conversion::Outcome::Failed;
        run.message = refused;
        return run;
    }
    ConversionEngine engine;
    QEventLoop loop;
    QObject::connect(&engine, &ConversionEngine::finished, [&](conversion::Outcome o, const QString &m) {
        run.outcome = o;
        run.message = m;
        loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    engine.start(job);
    loop.exec();
    return run;
}

} // namespace faketools
