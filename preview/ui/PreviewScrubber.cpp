#include "preview/ui/PreviewScrubber.h"

#include "app/ui/AppDelegate.h"
#include "app/ui/DoubleSlider.h"
#include "effects/FrameEffectChain.h"
#include "media/TimeText.h"
#include "preview/Geometry.h"
#include "preview/ScrubLook.h"
#include "preview/ui/PreviewImageView.h"

#include <QLabel>
#include <QtConcurrent/QtConcurrentRun>

PreviewScrubber::PreviewScrubber(AppDelegate *app, QObject *parent) : QObject(parent), m_app(app)
{
    connect(&m_watcher, &QFutureWatcher<QImage>::finished, this, &PreviewScrubber::finished);
}

PreviewScrubber::~PreviewScrubber()
{
    m_requests.reset();
    m_watcher.waitForFinished();
}

void PreviewScrubber::prepare()
{
    const RecordPtr &record = m_app->obj_Video;
    if (!record || record->imgVideo().isNull())
        return;
    if (m_decoder.videoPath() == record->sPath() && !m_decoder.pictureSize().isEmpty())
        return;
    const int stream =
        m_app->s_Last_Described_Path == record->sPath() ? m_app->lastMediaDescription.videoStream : -1;
    m_decoder.start(m_app->sffmpegPath, record->sPath(), double(record->i_Duration_In_Seconds()),
                    record->imgVideo().size(), QSize(480, 270), stream);
}

void PreviewScrubber::scrubTo(double percent)
{
    const RecordPtr &record = m_app->obj_Video;
    if (!record || m_app->m_b_Saving || m_decoder.videoPath() != record->sPath())
        return;
    const float p = snapToCutRange(float(percent), m_app->f_Cut_Percent_Menor, m_app->f_Cut_Percent_Maior);
    const float seconds = timeAtPercent(record->i_Duration_In_Seconds(), p);
    if (m_app->labelCurrentTime)
        m_app->labelCurrentTime->setText(timecodeFromSeconds(seconds).text());
    QImage picture = m_decoder.pictureAt(seconds);
    if (picture.isNull())
        return;
    // The worker gets its own copy of the settings (the record may change
    // meanwhile), scaled to the smaller picture.
    const int frameWidth = record->imgVideo().isNull() ? picture.width() : record->imgVideo().width();
    Request request{picture, settingsForScaledPicture(*record, picture.width(), frameWidth), double(p)};
    if (m_requests.submit(request))
        run(std::move(request));
}

void PreviewScrubber::run(Request request)
{
    m_runningPercent = request.percent;
    m_watcher.setFuture(QtConcurrent::run([picture = std::move(request.picture), record = std::move(request.record)] {
        return frameEffectChain(picture, record);
    }));
}

void PreviewScrubber::finished()
{
    LatestRequest<Request>::Done done = m_requests.finish();
    if (done.current && m_app->viewPreview) {
        m_app->viewPreview->showScrubPicture(m_watcher.result());
        ++m_shown;
        emit pictureShown(m_runningPercent);
    }
    if (done.next)
        run(std::move(*done.next));
}

void PreviewScrubber::end()
{
    // A look still being computed arrives too late to be shown.
    m_requests.reset();
    if (m_app->viewPreview)
        m_app->viewPreview->endScrub();
    // The slider may be let go where it was; the label shows its value again.
    if (m_app->obj_Video && m_app->sliderPos && m_app->labelCurrentTime)
        m_app->labelCurrentTime->setText(timecodeFromSeconds(timeAtPercent(m_app->obj_Video->i_Duration_In_Seconds(),
                                                                           float(m_app->sliderPos->doubleValue())))
                                             .text());
}
