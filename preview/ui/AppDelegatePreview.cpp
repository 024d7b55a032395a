#include "app/ui/AppDelegate.h"

#include "app/RememberedState.h"
#include "app/ui/DoubleSlider.h"
#include "app/ui/MainWindow.h"
#include "effects/FrameEffectChain.h"
#include "media/FrameExtract.h"
#include "media/MediaInfo.h"
#include "media/Probe.h"
#include "media/SourceFile.h"
#include "media/TimeText.h"
#include "preview/Geometry.h"
#include "preview/VideoFiles.h"
#include "preview/ui/PreviewImageView.h"
#include "preview/ui/PreviewScrubber.h"
#include "preview/ui/ViewCutRange.h"
#include "settings/PresetStrip.h"
#include "settings/ui/ToonTabView.h"
#include "settings/ui/ViewPresetsThumbnails.h"

#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>

// Opening a video, the position slider and the trim handles.

namespace {

QString unreadableVideoMessage(const QString &path, const QString &reason)
{
    const QString what = AppDelegate::tr("\"%1\" could not be opened.").arg(QFileInfo(path).fileName());
    return what + QLatin1Char(' ')
           + (reason.isEmpty() ? AppDelegate::tr("It is not a video the media tool can read; choose another file.")
                               : reason);
}

} // namespace

void AppDelegate::OnOpen()
{
    // A running conversion works on the current record; it must not be replaced.
    if (m_b_Saving)
        return;
    if (!ensureFfmpegAvailable())
        return;
    const QString path = prompts->chooseOpenFile(window, openPanelFilters(), remembered->openFolder());
    if (path.isEmpty())
        return;
    openVideo(path);
}

// Open, the command line, "Open With" and a drop onto the window all end here.
bool AppDelegate::openVideo(const QString &path)
{
    if (m_b_Saving || !ensureFfmpegAvailable())
        return false;
    if (const std::optional<Problem> refused = checkSourceFile(path)) {
        showErrorAlert(describe({ProblemCode::CannotOpenSource, {path, describe(*refused)}}));
        return false;
    }

    // The tool describes the file (and counts its frames when it declares
    // no rate) on a worker; the window goes on meanwhile. A newer open
    // drops the answer of an older one.
    videoProbe->submit([ffmpeg = sffmpegPath, path] {
        ProbedVideo probed{path, probeMedia(ffmpeg, path), {}};
        if (probed.probe.description.readable)
            probed.colour = shownColourPlan(mediaStreamsOf(probed.probe.description.info), ffmpeg);
        return probed;
    });
    return true;
}

void AppDelegate::videoProbed(const ProbedVideo &probed)
{
    // A conversion started meanwhile works on the current record.
    if (m_b_Saving)
        return;
    const QString &path = probed.path;
    const MediaDescription &description = probed.probe.description;
    if (log && !probed.probe.toolText.isEmpty())
        log(probed.probe.toolText);
    s_Last_Described_Path = path;
    lastMediaDescription = description;
    s_Colour_Planned_Path = path;
    previewColour = probed.colour;
    // The record becomes current only once the tool could read the file, so
    // a file that is no video leaves the open one (and its settings) alone.
    if (!description.readable) {
        showErrorAlert(unreadableVideoMessage(path, description.problem ? describe(*description.problem) : QString()));
        return;
    }
    auto record = std::make_shared<NodeImageInformation>();
    const QFileInfo info(path);
    record->setSPath(path);
    record->setSFilenameAlone(info.fileName());
    record->setSExtension(info.suffix());
    storeProbe(*record, probed.probe);
    frameFetch->drop();
    presetLooks->drop();
    obj_Video = record;
    for (const RecordPtr &preset : std::as_const(array_Presets)) {
        preset->setI_Duration_In_Seconds(record->i_Duration_In_Seconds());
        preset->setSPath(record->sPath());
    }
    Enable_Vintage_Controls(true);
    m_b_Cancel_Saving = false;
    m_b_Saving = false;
    f_Cut_Percent_Menor = 0.0f;
    f_Cut_Percent_Maior = 100.0f;
    if (tabviewToonType)
        tabviewToonType->setCurrentIndex(tabviewToonType->indexOfEffect(record->u_Type()));
    // The scrub pictures are decoded from now on, so the first drag finds them.
    if (scrubber)
        scrubber->prepare(QSize(description.width, description.height));
    scheduleTimer(timerSetInitialThumbnail, 1000, &AppDelegate::TimerSetInitialThumbnail);
    emit videoOpened(path);
}

void AppDelegate::TimerSetInitialThumbnail()
{
    if (m_b_Saving)
        return;
    if (sliderPos)
        sliderPos->setDoubleValue(10.0);
    OnChangePos();
    if (viewCutBar)
        viewCutBar->update();
}

void AppDelegate::OnChangePos()
{
    if (!obj_Video || !sliderPos)
        return;
    // The conversion owns the job flags and the record while it runs.
    if (m_b_Saving)
        return;

    const float wanted = float(sliderPos->doubleValue());
    const float snapped = snapToCutRange(wanted, f_Cut_Percent_Menor, f_Cut_Percent_Maior);
    if (snapped != wanted)
        sliderPos->setDoubleValue(snapped);
    const float p = float(sliderPos->doubleValue());
    const Timecode time = timecodeFromSeconds(timeAtPercent(obj_Video->i_Duration_In_Seconds(), p));
    if (labelCurrentTime)
        labelCurrentTime->setText(time.text());

    // The frame is extracted on a worker, at the time the label shows (so the
    // picture a drag showed does not jump back to the whole second); the
    // scrubber shows it from its decoder meanwhile. The rest of the change
    // follows when it arrives (frameArrived); a newer position drops it.
    if (scrubber)
        scrubber->settle(secondsOf(time));
    const int stream = s_Last_Described_Path == obj_Video->sPath() ? lastMediaDescription.videoStream : -1;
    frameFetch->submit([ffmpeg = sffmpegPath, folder = s_Thumbnails_Folder, path = obj_Video->sPath(), at = time.text(),
                        stream, colour = previewColourPlan(obj_Video->sPath()).decodeFilter,
                        ratio = presetStripPixelRatio()] {
        FetchedFrame fetched{extractPreviewFrame(ffmpeg, folder, path, at, stream, colour), path, {}, ratio};
        // The presets' copy of it is scaled here too (a 4K frame takes a while).
        fetched.thumbnail = presetThumbnailOf(fetched.frame, ratio);
        return fetched;
    });
}

void AppDelegate::frameArrived(const FetchedFrame &fetched)
{
    const QImage &frame = fetched.frame;
    if (!obj_Video || m_b_Saving || obj_Video->sPath() != fetched.videoPath)
        return;
    m_scaledFrame = {frame.cacheKey(), fetched.ratio, fetched.thumbnail};
    obj_Video->setImgVideo(frame);
    // No frame: the preview shows its background alone, not the scrub picture.
    if (scrubber && frame.isNull())
        scrubber->cancel();
    else if (scrubber)
        scrubber->frameArrived();
    if (viewPreview)
        viewPreview->update();
    if (scrubber)
        scrubber->prepare();

    preparePresetStrip();
    m_b_Cancel_Saving = false;
    m_b_Saving = false;
}

double AppDelegate::presetStripPixelRatio() const
{
    return viewPresets ? viewPresets->devicePixelRatioF() * viewPresets->displayScale() : 1.0;
}

QImage AppDelegate::presetThumbnailOf(const QImage &frame, double ratio)
{
    const QRectF fit = return_Best_Fit_Frame(QSizeF(frame.size()), QSizeF(kPresetThumbnailBox, kPresetThumbnailBox));
    QImage thumbnail = Scale_Image(frame, fit.width() * ratio, fit.height() * ratio);
    thumbnail.setDevicePixelRatio(ratio);
    return thumbnail;
}

void AppDelegate::preparePresetStrip()
{
    if (!obj_Video || m_b_Saving)
        return;
    const QImage frame = obj_Video->imgVideo();
    // Every preset gets the same scaled copy; images are shared until written.
    // The strip is drawn at the screen's pixel ratio and at its display
    // scale, so the copy has that many pixels per point. A frame change
    // brings it made on its worker.
    const double ratio = presetStripPixelRatio();
    QImage thumbnail = m_scaledFrame.frameKey == frame.cacheKey() && m_scaledFrame.ratio == ratio
                           ? m_scaledFrame.thumbnail
                           : presetThumbnailOf(frame, ratio);
    for (const RecordPtr &preset : std::as_const(array_Presets)) {
        preset->setImgThumbnail(thumbnail);
        preset->setImgVideo(frame);
    }

    sizePresetThumbnailsImageStrip = presetStripSize(int(array_Presets.size()));
    if (viewPresets) {
        viewPresets->fitStrip(sizePresetThumbnailsImageStrip);
        if (scrollViewPresets && scrollViewPresets->widget() != viewPresets)
            scrollViewPresets->setWidget(viewPresets);
    }
    const QSizeF imageSize = presetStripImageSize(int(array_Presets.size())) * ratio;
    imgPresetThumbnails = QImage(imageSize.toSize(), QImage::Format_ARGB32_Premultiplied);
    imgPresetThumbnails.setDevicePixelRatio(ratio);
    imgPresetThumbnails.fill(Qt::transparent);

    u_Preset_Index = 0;
    presetLooks->drop();
    scheduleTimer(timerCreatePresetThumbnails, 100, &AppDelegate::TimerPresetThumbnailsRoutine);
}

void AppDelegate::Update_Crop_Menor()
{
    scheduleTimer(timerDragCropMenor, 100, &AppDelegate::TimerDragCropMenorRoutine);
}

void AppDelegate::Update_Crop_Maior()
{
    scheduleTimer(timerDragCropMaior, 100, &AppDelegate::TimerDragCropMaiorRoutine);
}

void AppDelegate::TimerDragCropMenorRoutine()
{
    if (m_b_Saving || !sliderPos)
        return;
    sliderPos->setDoubleValue(f_Cut_Percent_Menor);
    OnChangePos();
}

void AppDelegate::TimerDragCropMaiorRoutine()
{
    if (m_b_Saving || !sliderPos)
        return;
    sliderPos->setDoubleValue(f_Cut_Percent_Maior);
    OnChangePos();
}

void AppDelegate::OnChangeCutRange(float startPercent, float endPercent)
{
    f_Cut_Percent_Menor = startPercent;
    f_Cut_Percent_Maior = endPercent;
    if (viewPreview)
        viewPreview->update();
}
