#include "app/ui/AppDelegate.h"

#include "job/ui/WindowUniqueProgress.h"
#include "media/ColourSpace.h"
#include "media/FrameExtract.h"
#include "media/MediaStreams.h"
#include "media/ToolLocator.h"
#include "media/Probe.h"
#include "media/ProgressScanner.h"

#include <QFileInfo>

#include <algorithm>

// Probing, frame extraction and the watched tool runs of a conversion.

ToolRunResult AppDelegate::Run_ffmpeg_And_Read_Output(const QStringList &arguments)
{
    return runToolAndReadOutput(sffmpegPath, arguments);
}

MediaDescription AppDelegate::Get_Duration(NodeImageInformation &record)
{
    // ffprobe's structured report (beside the ffmpeg in use), not ffmpeg's
    // banner; the whole report goes to the log.
    const MediaProbe described = describeWithReport(sffmpegPath, record.sPath());
    if (log && !described.toolText.isEmpty())
        log(described.toolText);
    const MediaDescription &description = described.description;
    storeDuration(record, description);
    s_Last_Described_Path = record.sPath();
    lastMediaDescription = description;
    return description;
}

void AppDelegate::Get_FPS(NodeImageInformation &record)
{
    MediaDescription description = lastMediaDescription;
    if (s_Last_Described_Path != record.sPath() || record.sPath().isEmpty())
        description = describeFile(sffmpegPath, record.sPath());
    record.setF_FPS(frameRateOf(sffmpegPath, record.sPath(), description));
}

ColourPlan AppDelegate::previewColourPlan(const QString &path)
{
    if (path != s_Colour_Planned_Path) {
        // The description made at opening has the colour tags; another file is asked anew.
        const MediaStreams streams = s_Last_Described_Path == path ? mediaStreamsOf(lastMediaDescription.info)
                                                                   : probeMediaStreams(ffprobeBeside(sffmpegPath), path);
        previewColour = shownColourPlan(streams, sffmpegPath);
        s_Colour_Planned_Path = path;
    }
    return previewColour;
}

ColourPlan AppDelegate::shownColourPlan(const MediaStreams &streams, const QString &ffmpegPath)
{
    const ColourPlan plan = streams.ok ? colourPlan(streams.colour) : ColourPlan{};
    // Without the filters it needs, the tool's own reading still shows a picture.
    return colourRefusal(plan, ffmpegPath).isEmpty() ? plan : ColourPlan{};
}

QImage AppDelegate::Generate_Thumbnail(const QString &positionText)
{
    if (!obj_Video)
        return {};
    // The picture stream every tool reads, when this video was described.
    const int stream = s_Last_Described_Path == obj_Video->sPath() ? lastMediaDescription.videoStream : -1;
    return extractPreviewFrame(sffmpegPath, s_Thumbnails_Folder, obj_Video->sPath(), positionText, stream,
                               previewColourPlan(obj_Video->sPath()).decodeFilter);
}

// The engine's one watched run: the progress window, if any, shows its
// reports as the job's would be shown.
ToolRunResult AppDelegate::Run_ffmpeg_And_Wait(const QStringList &arguments, std::uint64_t state)
{
    const WatchedRun run = WatchedRun(std::min<std::uint64_t>(state, RunCut));
    const double denominator = progressDenominator(run, obj_Video ? obj_Video->i_Duration_In_Seconds() : 0,
                                                   u_Duration_Segment_in_Seconds());
    if (windowUniqueProgress)
        windowUniqueProgress->watch(conversionEngine.get());
    ToolRunResult result =
        conversionEngine->runWatched(conversion::ControllerKey(), sffmpegPath, arguments, run, denominator);
    terminatedHandler();
    return result;
}

void AppDelegate::terminatedHandler()
{
    if (!closesProgressWindowAfterRun(u_Type_Progress(), f_Cut_Percent_Menor, f_Cut_Percent_Maior))
        return;
    if (windowUniqueProgress) {
        // hide(), not close(): closing a dialog counts as Cancel.
        windowUniqueProgress->hide();
        windowUniqueProgress->deleteLater();
    }
    windowUniqueProgress = nullptr;
}
