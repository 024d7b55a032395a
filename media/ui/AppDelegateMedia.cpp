#include "app/ui/AppDelegate.h"

#include "job/ui/WindowUniqueProgress.h"
#include "media/FrameExtract.h"
#include "media/Probe.h"
#include "media/ProgressScanner.h"

#include <QFileInfo>
#include <QProgressBar>

// Probing, frame extraction and the watched tool runs of a conversion.

ToolRunResult AppDelegate::Run_ffmpeg_And_Read_Output(const QStringList &arguments)
{
    return runToolAndReadOutput(sffmpegPath, arguments);
}

MediaDescription AppDelegate::Get_Duration(NodeImageInformation &record)
{
    const ToolRunResult described = Run_ffmpeg_And_Read_Output(describeArguments(record.sPath()));
    MediaDescription description;
    if (described.started) {
        if (log)
            log(described.output);
        description = parseMediaDescription(described.output);
    } else {
        description = unstartedDescription(described.startError);
    }
    storeDuration(record, description);
    s_Last_Described_Path = record.sPath();
    lastMediaDescription = description;
    return description;
}

void AppDelegate::Get_FPS(NodeImageInformation &record)
{
    MediaDescription description = lastMediaDescription;
    if (s_Last_Described_Path != record.sPath() || record.sPath().isEmpty()) {
        const ToolRunResult described = Run_ffmpeg_And_Read_Output(describeArguments(record.sPath()));
        description = parseMediaDescription(described.output);
    }
    record.setF_FPS(frameRateOf(sffmpegPath, record.sPath(), description));
}

QImage AppDelegate::Generate_Thumbnail(const QString &positionText)
{
    if (!obj_Video)
        return {};
    return extractPreviewFrame(sffmpegPath, s_Thumbnails_Folder, obj_Video->sPath(), positionText);
}

ToolRunResult AppDelegate::Run_ffmpeg_And_Wait(const QStringList &arguments, std::uint64_t state)
{
    u_Type_Progress = state;
    terminated = false;
    const ToolRunResult result = runToolAndWait(
        sffmpegPath, arguments, [this](const QByteArray &bytes) { errData(bytes); },
        [this](const QByteArray &bytes) { outData(bytes); });
    terminatedHandler();
    return result;
}

void AppDelegate::outData(const QByteArray &) {}

void AppDelegate::errData(const QByteArray &bytes)
{
    const std::optional<std::int64_t> seconds = lastReportedSeconds(bytes);
    if (!seconds)
        return;
    const std::int64_t duration = obj_Video ? obj_Video->i_Duration_In_Seconds() : 0;
    const std::optional<float> percent
        = progressPercent(*seconds, progressDenominator(u_Type_Progress, duration, u_Duration_Segment_in_Seconds));
    if (!percent || !windowUniqueProgress)
        return;
    QProgressBar *bar = windowUniqueProgress->progressBar;
    if (!bar)
        return;
    bar->setValue(progressBarValue(*percent, bar->minimum(), bar->maximum()));
    bar->update();
}

void AppDelegate::terminatedHandler()
{
    terminated = true;
    if (!closesProgressWindowAfterRun(u_Type_Progress, f_Cut_Percent_Menor, f_Cut_Percent_Maior))
        return;
    if (windowUniqueProgress) {
        // hide(), not close(): closing a dialog counts as Cancel.
        windowUniqueProgress->hide();
        windowUniqueProgress->deleteLater();
    }
    windowUniqueProgress = nullptr;
}
