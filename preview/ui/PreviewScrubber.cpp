#include "preview/ui/PreviewScrubber.h"

#include "app/ui/AppDelegate.h"
#include "base/ThreadHandoff.h"
#include "app/ui/DoubleSlider.h"
#include "effects/FrameEffectChain.h"
#include "media/TimeText.h"
#include "preview/Geometry.h"
#include "preview/ScrubLook.h"
#include "preview/ui/PreviewImageView.h"

#include <QLabel>
#include <QMetaObject>

#include <algorithm>

namespace {

// The largest scrub picture: the preview's size, at most this.
const QSize kLargestPicture(1280, 720);

} // namespace

PreviewScrubber::PreviewScrubber(AppDelegate *app, QObject *parent)
    : QObject(parent), m_app(app),
      m_looks(this, LatestWork<Shown>::Overtaken::Answer, [this](Shown shown) { lookArrived(std::move(shown)); })
{}

PreviewScrubber::~PreviewScrubber() { m_decoder.stop(); }

void PreviewScrubber::prepare(QSize frameSize)
{
    const RecordPtr &record = m_app->obj_Video;
    if (!record)
        return;
    if (!record->imgVideo().isNull())
        frameSize = record->imgVideo().size();
    if (frameSize.isEmpty())
        return;
    if (m_decoder.videoPath() == record->sPath() && !m_decoder.pictureSize().isEmpty())
        return;
    m_looks.drop();
    m_request = 0;
    m_lastPicture = 0;
    QSize box = kLargestPicture;
    if (m_app->viewPreview) {
        const QSize view = m_app->viewPreview->size() * m_app->viewPreview->devicePixelRatioF();
        if (!view.isEmpty())
            box = view.boundedTo(kLargestPicture);
    }
    // Answers come on the decoder's thread; they are handed to this one.
    const int stream = m_app->s_Last_Described_Path == record->sPath() ? m_app->lastMediaDescription.videoStream : -1;
    m_decoder.start(
        m_app->sffmpegPath, record->sPath(), double(record->i_Duration_In_Seconds()), double(record->f_FPS()),
        frameSize, box,
        [this](const ScrubDecoder::Frame &frame, std::uint64_t request) {
            postToThreadOf(this, [this, frame, request] { delivered(frame, request); });
        },
        stream, m_app->previewColourPlan(record->sPath()));
}

void PreviewScrubber::ask(double seconds, bool dragging)
{
    // A settled position far from where the decoder is would be decoded
    // twice, there and by the frame's extraction: the extraction alone
    // does it then.
    m_request = m_decoder.requestFrame(seconds, dragging, !dragging);
    m_exactShownForRequest = false;
    // The picture nearest to it at once; the exact frame follows.
    const ScrubDecoder::Frame nearest = m_decoder.pictureAt(seconds);
    if (!nearest.isNull())
        show(nearest, m_request);
}

void PreviewScrubber::scrubTo(double percent)
{
    const RecordPtr &record = m_app->obj_Video;
    if (!record || m_app->m_b_Saving || m_decoder.videoPath() != record->sPath())
        return;
    const float p = snapToCutRange(float(percent), m_app->f_Cut_Percent_Menor, m_app->f_Cut_Percent_Maior);
    const Timecode time = timecodeFromSeconds(timeAtPercent(record->i_Duration_In_Seconds(), p));
    if (m_app->labelCurrentTime)
        m_app->labelCurrentTime->setText(time.text());
    if (m_app->viewPreview)
        m_app->viewPreview->setDragging(true);
    m_dragging = true;
    ask(secondsOf(time), true);
}

void PreviewScrubber::settle(double seconds)
{
    const RecordPtr &record = m_app->obj_Video;
    if (!record || m_decoder.videoPath() != record->sPath())
        return;
    ask(seconds, false);
}

void PreviewScrubber::show(const ScrubDecoder::Frame &frame, std::uint64_t request)
{
    const RecordPtr &record = m_app->obj_Video;
    if (!record || frame.isNull())
        return;
    // The same picture again needs no new look.
    if (frame.picture.cacheKey() == m_lastPicture && !frame.exact)
        return;
    m_lastPicture = frame.picture.cacheKey();
    // The worker gets its own copy of the settings (the record may change
    // meanwhile), scaled to the smaller picture.
    const int frameWidth = record->imgVideo().isNull() ? m_decoder.frameSize().width() : record->imgVideo().width();
    const NodeImageInformation settings = settingsForScaledPicture(*record, frame.picture.width(), frameWidth);
    m_looks.submit([picture = frame.picture, settings, seconds = frame.seconds, exact = frame.exact, request] {
        return Shown{frameEffectChain(picture, settings), seconds, exact, request};
    });
}

void PreviewScrubber::delivered(const ScrubDecoder::Frame &frame, std::uint64_t request)
{
    // The answer for a position the slider has left is of no use.
    if (request != m_request || m_decoder.videoPath() != (m_app->obj_Video ? m_app->obj_Video->sPath() : QString()))
        return;
    show(frame, request);
}

void PreviewScrubber::lookArrived(Shown shown)
{
    if (m_request == 0 || shown.request == 0)
        return;
    // A look for a position left behind still beats none while dragging,
    // but never replaces the exact frame of the position asked for.
    if (m_exactShownForRequest && shown.request == m_request && !shown.exact)
        return;
    if (shown.request < m_request && m_exactShownForRequest)
        return;
    if (!m_app->viewPreview || shown.look.isNull())
        return;
    m_app->viewPreview->showScrubPicture(shown.look);
    ++m_shown;
    if (shown.exact && shown.request == m_request) {
        m_exactShownForRequest = true;
        ++m_exactShown;
    }
    emit pictureShown(shown.seconds, shown.exact && shown.request == m_request);
}

void PreviewScrubber::end()
{
    m_dragging = false;
    if (m_app->viewPreview)
        m_app->viewPreview->setDragging(false);
    // The slider may be let go where it was; the label shows its value again.
    if (m_app->obj_Video && m_app->sliderPos && m_app->labelCurrentTime)
        m_app->labelCurrentTime->setText(timecodeFromSeconds(timeAtPercent(m_app->obj_Video->i_Duration_In_Seconds(),
                                                                           float(m_app->sliderPos->doubleValue())))
                                             .text());
    // A release where the drag began changes no value, so no new frame
    // comes: the frame's own look is shown again.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_app->framePending())
                cancel();
        },
        Qt::QueuedConnection);
}

void PreviewScrubber::frameArrived()
{
    if (m_dragging)
        return;
    m_request = 0;
    m_looks.drop();
    if (m_app->viewPreview)
        m_app->viewPreview->releaseScrub();
}

void PreviewScrubber::cancel()
{
    // Answers still on their way are for no position now.
    m_request = 0;
    m_looks.drop();
    if (m_app->viewPreview)
        m_app->viewPreview->endScrub();
}
