#include "app/ui/AppDelegate.h"

#include "app/ui/DoubleSlider.h"
#include "effects/FrameEffectChain.h"
#include "preview/ui/PreviewImageView.h"
#include "settings/ControlLabels.h"
#include "settings/PresetStrip.h"
#include "settings/ui/ToonTabView.h"
#include "settings/ui/ViewPresetsThumbnails.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <optional>

// Presets, reset, the effect type and the adjustment-control handlers.

namespace {

// One slider handler: store the slider's value, show the stored value in its
// label, redraw the preview. Nothing happens before a video is open.
void onSliderMoved(AppDelegate &app, SliderControl control, DoubleSlider *slider, QLabel *label)
{
    if (!app.obj_Video || !slider)
        return;
    storeSliderValue(control, *app.obj_Video, slider->doubleValue());
    if (label)
        label->setText(movedSliderLabel(control, *app.obj_Video));
    if (app.viewPreview)
        app.viewPreview->update();
}

void onCheckChanged(AppDelegate &app, CheckControl control, QCheckBox *check)
{
    if (!app.obj_Video || !check)
        return;
    storeCheckValue(control, *app.obj_Video, check->checkState() == Qt::Checked);
    if (app.viewPreview)
        app.viewPreview->update();
}

// Shows the current record in the ten colour controls, in their fixed order.
// The six effect-parameter sliders keep what the user gave them.
void showRecordInColourControls(AppDelegate &app)
{
    const NodeImageInformation &r = *app.obj_Video;
    struct Row {
        QCheckBox *check;
        std::optional<CheckControl> checkControl;
        DoubleSlider *slider;
        QLabel *label;
        SliderControl control;
    };
    const Row rows[] = {
        {nullptr, std::nullopt, app.sliderBrightness, app.labelBrightness, SliderControl::Brightness},
        {nullptr, std::nullopt, app.sliderContrast, app.labelContrast, SliderControl::Contrast},
        {nullptr, std::nullopt, app.sliderSaturation, app.labelSaturation, SliderControl::Saturation},
        {app.checkGamma, CheckControl::Gamma, app.sliderGamma, app.labelGamma, SliderControl::Gamma},
        {app.checkExposure, CheckControl::Exposure, app.sliderExposure, app.labelExposure, SliderControl::Exposure},
        {nullptr, std::nullopt, app.sliderRedBalance, app.labelRedBalance, SliderControl::RedBalance},
        {nullptr, std::nullopt, app.sliderGreenBalance, app.labelGreenBalance, SliderControl::GreenBalance},
        {nullptr, std::nullopt, app.sliderBlueBalance, app.labelBlueBalance, SliderControl::BlueBalance},
        {app.checkVignette, CheckControl::Vignette, app.sliderVignette, app.labelVignette, SliderControl::Vignette},
        {app.checkLight, CheckControl::Light, app.sliderLight, app.labelLight, SliderControl::Light},
    };
    for (const Row &row : rows) {
        if (row.check && row.checkControl)
            row.check->setChecked(checkValueOf(*row.checkControl, r));
        if (row.slider)
            row.slider->setDoubleValue(sliderValueOf(row.control, r));
        if (row.label)
            row.label->setText(shownRecordLabel(row.control, r));
    }
}

void selectTabOfType(AppDelegate &app, std::uint64_t type)
{
    if (app.tabviewToonType && type >= EffectCartoon && type <= EffectSketch)
        app.tabviewToonType->setCurrentIndex(int(type - 1));
}

} // namespace

void AppDelegate::Apply_Preset_User_Choice(std::uint64_t n)
{
    // A number outside the list names no preset (a click beside the strip).
    if (!obj_Video || n < 1 || n > std::uint64_t(array_Presets.size()))
        return;
    const float fps = obj_Video->f_FPS();
    const QString path = obj_Video->sPath();
    const QImage frame = obj_Video->imgVideo();
    // The preset itself becomes current: later changes stay in it.
    obj_Video = array_Presets[qsizetype(n - 1)];
    obj_Video->setImgVideo(frame);
    obj_Video->setSPath(path);
    obj_Video->setF_FPS(fps);
    selectTabOfType(*this, obj_Video->u_Type());
    showRecordInColourControls(*this);
    if (viewPreview)
        viewPreview->update();
}

void AppDelegate::OnReset()
{
    if (!obj_Video)
        return;
    const RecordPtr previous = obj_Video;
    auto fresh = std::make_shared<NodeImageInformation>();
    fresh->setImgVideo(previous->imgVideo());
    fresh->setSPath(previous->sPath());
    fresh->setF_FPS(previous->f_FPS());
    fresh->setI_Duration_In_Seconds(previous->i_Duration_In_Seconds());
    // The effect type stays, so the selected tab keeps naming what the preview shows.
    fresh->setU_Type(previous->u_Type());
    obj_Video = fresh;
    Apply_Reset();
}

void AppDelegate::Apply_Reset()
{
    if (!obj_Video)
        return;
    showRecordInColourControls(*this);
    if (viewPreview)
        viewPreview->update();
}

void AppDelegate::Enable_Vintage_Controls(bool enable)
{
    const QList<QWidget *> controls = {sliderBrightness, sliderContrast, checkGamma, sliderGamma, checkExposure,
                                       sliderExposure, sliderSaturation, checkVignette, sliderVignette,
                                       sliderRedBalance, sliderGreenBalance, sliderBlueBalance, checkLight,
                                       sliderLight, btnReset, sliderSharpBlur, sliderSharpIntensity,
                                       sliderBrushRadius, sliderQuantization, sliderThreshold, sliderEdgeStrength};
    for (QWidget *control : controls)
        if (control)
            control->setEnabled(enable);
}

bool AppDelegate::shouldSelectTabViewItem(QTabWidget *tabView, int index)
{
    if (!tabView || tabView != tabviewToonType.data())
        return true;
    const QString id = ToonTabView::identifierAt(index);
    if (id == QLatin1String("1") || id == QLatin1String("2"))
        return bool(obj_Video);
    return true;
}

void AppDelegate::didSelectTabViewItem(QTabWidget *tabView, int index)
{
    if (!obj_Video || !tabView || tabView != tabviewToonType.data())
        return;
    const QString id = ToonTabView::identifierAt(index);
    if (id == QLatin1String("1"))
        obj_Video->setU_Type(EffectCartoon);
    else if (id == QLatin1String("2"))
        obj_Video->setU_Type(EffectToon);
    else if (id == QLatin1String("3"))
        obj_Video->setU_Type(EffectSketch);
    if (viewPreview)
        viewPreview->update();
}

void AppDelegate::OnChangeBrightness() { onSliderMoved(*this, SliderControl::Brightness, sliderBrightness, labelBrightness); }
void AppDelegate::OnChangeContrast() { onSliderMoved(*this, SliderControl::Contrast, sliderContrast, labelContrast); }
void AppDelegate::OnChangeSaturation() { onSliderMoved(*this, SliderControl::Saturation, sliderSaturation, labelSaturation); }
void AppDelegate::OnChangeGamma() { onSliderMoved(*this, SliderControl::Gamma, sliderGamma, labelGamma); }
void AppDelegate::OnChangeExposure() { onSliderMoved(*this, SliderControl::Exposure, sliderExposure, labelExposure); }
void AppDelegate::OnChangeRedBalance() { onSliderMoved(*this, SliderControl::RedBalance, sliderRedBalance, labelRedBalance); }
void AppDelegate::OnChangeGreenBalance() { onSliderMoved(*this, SliderControl::GreenBalance, sliderGreenBalance, labelGreenBalance); }
void AppDelegate::OnChangeBlueBalance() { onSliderMoved(*this, SliderControl::BlueBalance, sliderBlueBalance, labelBlueBalance); }
void AppDelegate::OnChangeVignette() { onSliderMoved(*this, SliderControl::Vignette, sliderVignette, labelVignette); }
void AppDelegate::OnChangeLight() { onSliderMoved(*this, SliderControl::Light, sliderLight, labelLight); }
void AppDelegate::OnChangeSharpBlur() { onSliderMoved(*this, SliderControl::SharpBlur, sliderSharpBlur, labelSharpBlur); }
void AppDelegate::OnChangeSharpIntensity() { onSliderMoved(*this, SliderControl::SharpIntensity, sliderSharpIntensity, labelSharpIntensity); }
void AppDelegate::OnChangeBrushRadius() { onSliderMoved(*this, SliderControl::BrushRadius, sliderBrushRadius, labelBrushRadius); }
void AppDelegate::OnChangeQuantization() { onSliderMoved(*this, SliderControl::Quantization, sliderQuantization, labelQuantization); }
void AppDelegate::OnChangeThreshold() { onSliderMoved(*this, SliderControl::Threshold, sliderThreshold, labelThreshold); }
void AppDelegate::OnChangeEdgeStrength() { onSliderMoved(*this, SliderControl::EdgeStrength, sliderEdgeStrength, labelEdgeStrength); }

void AppDelegate::OnChangeCheckGamma() { onCheckChanged(*this, CheckControl::Gamma, checkGamma); }
void AppDelegate::OnChangeCheckExposure() { onCheckChanged(*this, CheckControl::Exposure, checkExposure); }
void AppDelegate::OnChangeCheckVignette() { onCheckChanged(*this, CheckControl::Vignette, checkVignette); }
void AppDelegate::OnChangeCheckLight() { onCheckChanged(*this, CheckControl::Light, checkLight); }

void AppDelegate::TimerPresetThumbnailsRoutine()
{
    // A conversion stops the chain; the next frame change starts it again.
    if (m_b_Saving || !obj_Video)
        return;
    if (u_Preset_Index >= std::uint64_t(array_Presets.size()))
        return;
    const NodeImageInformation &preset = *array_Presets[qsizetype(u_Preset_Index)];
    // The preset's effect type and colours, the current record's effect
    // parameters; the effect runs on the full frame, as in the video.
    const QImage look =
        presetThumbnailLook(obj_Video->imgVideo(), preset.imgThumbnail().size(), preset.u_Type(), *obj_Video, preset);
    if (!look.isNull() && !imgPresetThumbnails.isNull()) {
        QPainter painter(&imgPresetThumbnails);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(presetThumbnailRect(u_Preset_Index, QSizeF(preset.imgThumbnail().size())), look);
    }
    ++u_Preset_Index;
    if (u_Preset_Index < std::uint64_t(array_Presets.size()))
        scheduleTimer(timerCreatePresetThumbnails, 100, &AppDelegate::TimerPresetThumbnailsRoutine);
    if (viewPresets)
        viewPresets->update();
}
