/*
 * Keeps the current record, obj_Video, in step with the setting controls, the preview and the
 * preset strip. A changed control ends in OnChangeSetting, which stores its value in the record;
 * in the other direction a chosen preset or a reset replaces the record, and showRecordInControls
 * copies it into the controls. Preset thumbnails are made as a chain: TimerPresetThumbnailsRoutine
 * submits the preset at u_Preset_Index, and presetLookArrived paints the result, advances the
 * index and schedules the next step.
 */
#include "app/ui/AppDelegate.h"

#include "app/ui/DoubleSlider.h"
#include "effects/FrameEffectChain.h"
#include "preview/ScrubLook.h"
#include "preview/ui/PreviewImageView.h"
#include "settings/ControlLabels.h"
#include "settings/PresetStrip.h"
#include "settings/ui/ToonTabView.h"
#include "settings/ui/ViewPresetsThumbnails.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

// Presets, reset, the effect type and the adjustment-control handlers.

namespace {

// Shows the current record in every control, the effect-parameter sliders
// included, so that each slider shows the value the look uses.
void showRecordInControls(AppDelegate &app)
{
    // The record is dereferenced without a test, so callers check obj_Video first.
    const NodeImageInformation &r = *app.obj_Video;
    for (const SettingSchema &s : kSettingSchema) {
        if (QCheckBox *check = app.settingControls.check(s.field))
            check->setChecked(checkValueOf(checkControlOf(s.field), r));
        if (DoubleSlider *slider = app.settingControls.slider(s.field))
            slider->setDoubleValue(sliderValueOf(sliderControlOf(s.field), r));
        if (QLabel *label = app.settingControls.label(s.field))
            label->setText(sliderLabel(sliderControlOf(s.field), r));
    }
}

void selectTabOfType(AppDelegate &app, std::uint64_t type)
{
    if (!app.tabviewToonType)
        return;
    // A type without a tab gives -1, and the current tab then stays.
    if (const int index = app.tabviewToonType->indexOfEffect(type); index >= 0)
        app.tabviewToonType->setCurrentIndex(index);
}

} // namespace

// Presets are numbered from 1: with 8 presets, 1 to 8 pick elements 0 to 7, while 0 and 9 change
// nothing.
void AppDelegate::Apply_Preset_User_Choice(std::uint64_t n)
{
    // A number outside the list names no preset (a click beside the strip).
    if (!obj_Video || n < 1 || n > std::uint64_t(array_Presets.size()))
        return;
    // Frame, path and frame rate belong to the open video, so they are taken from the old record
    // before obj_Video moves on to the preset.
    const float fps = obj_Video->f_FPS();
    const QString path = obj_Video->sPath();
    const QImage frame = obj_Video->imgVideo();
    // The preset itself becomes current: later changes stay in it.
    obj_Video = array_Presets[qsizetype(n - 1)];
    obj_Video->setImgVideo(frame);
    obj_Video->setSPath(path);
    obj_Video->setF_FPS(fps);
    // Selecting a tab can lead to didSelectTabViewItem, which writes the tab's type into
    // obj_Video, so the preset has to be current before this call.
    selectTabOfType(*this, obj_Video->u_Type());
    showRecordInControls(*this);
    if (viewPreview)
        viewPreview->update();
}

// Installs a new record instead of clearing the old one. After a preset was chosen, obj_Video is
// the very element held in array_Presets, and clearing it in place would wipe that preset too.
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
    showRecordInControls(*this);
    if (viewPreview)
        viewPreview->update();
}

void AppDelegate::Enable_Vintage_Controls(bool enable)
{
    // Every slider and check box of the settings, and Reset.
    for (const SettingSchema &s : kSettingSchema) {
        if (QCheckBox *check = settingControls.check(s.field))
            check->setEnabled(enable);
        if (DoubleSlider *slider = settingControls.slider(s.field))
            slider->setEnabled(enable);
    }
    if (btnReset)
        btnReset->setEnabled(enable);
}

bool AppDelegate::shouldSelectTabViewItem(const QTabWidget *tabView, int index) const
{
    if (!tabView || tabView != tabviewToonType.data())
        return true;
    const QString id = tabviewToonType->identifier(index);
    if (id == QLatin1String("1") || id == QLatin1String("2"))
        return bool(obj_Video);
    return true;
}

// An identifier other than the three leaves the type as it is; the preview is updated all the
// same.
void AppDelegate::didSelectTabViewItem(QTabWidget *tabView, int index)
{
    if (!obj_Video || !tabView || tabView != tabviewToonType.data())
        return;
    const QString id = tabviewToonType->identifier(index);
    if (id == QLatin1String("1"))
        obj_Video->setU_Type(EffectCartoon);
    else if (id == QLatin1String("2"))
        obj_Video->setU_Type(EffectToon);
    else if (id == QLatin1String("3"))
        obj_Video->setU_Type(EffectSketch);
    if (viewPreview)
        viewPreview->update();
}

// Reads the value from the widget, so the generated handlers need no argument and share this one
// path. A field without a schema entry, or whose widget is gone, changes nothing.
void AppDelegate::OnChangeSetting(RecordField field)
{
    const SettingSchema *s = settingSchema(field);
    if (!obj_Video || !s)
        return;
    if (s->control == SettingControl::CheckBox) {
        QCheckBox *check = settingControls.check(field);
        if (!check)
            return;
        // A partially checked box counts as off.
        storeCheckValue(checkControlOf(field), *obj_Video, check->checkState() == Qt::Checked);
    } else if (s->control == SettingControl::Slider) {
        DoubleSlider *slider = settingControls.slider(field);
        if (!slider)
            return;
        storeSliderValue(sliderControlOf(field), *obj_Video, slider->doubleValue());
        // The label is formatted from the record, so the new value must be stored first.
        if (QLabel *label = settingControls.label(field))
            label->setText(sliderLabel(sliderControlOf(field), *obj_Video));
    }
    if (viewPreview)
        viewPreview->update();
}

// The named handlers and control readers of the schema's controls.
#define MIRLONDA_SLIDER_DEFINITIONS(kind, name, Setter, init, group, control, ...)                                     \
    void AppDelegate::OnChange##control() { OnChangeSetting(RecordField::name); }                                      \
    DoubleSlider *AppDelegate::slider##control() const { return settingControls.slider(RecordField::name); }           \
    QLabel *AppDelegate::label##control() const { return settingControls.label(RecordField::name); }
#define MIRLONDA_CHECK_DEFINITIONS(kind, name, Setter, init, group, control, ...)                                      \
    void AppDelegate::OnChangeCheck##control() { OnChangeSetting(RecordField::name); }                                 \
    QCheckBox *AppDelegate::check##control() const { return settingControls.check(RecordField::name); }
// A slider row yields a handler and two readers, a check box row a handler and one reader. The
// class declares the same names through MIRLONDA_SETTING_CONTROL_MEMBERS, so both sets of macros
// must change together.
MIRLONDA_RECORD_FIELDS(MIRLONDA_NO_ROW, MIRLONDA_NO_ROW, MIRLONDA_SLIDER_DEFINITIONS, MIRLONDA_CHECK_DEFINITIONS)
#undef MIRLONDA_SLIDER_DEFINITIONS
#undef MIRLONDA_CHECK_DEFINITIONS

void AppDelegate::OnPresetClicked(float number)
{
    if (log)
        log(QString::asprintf("%f", double(number)));
    // The fraction is cut off, so 2.9 picks preset 2. The test also keeps negative numbers and NaN
    // away from the unsigned conversion.
    if (number >= 1.0f)
        Apply_Preset_User_Choice(std::uint64_t(number));
}

void AppDelegate::TimerPresetThumbnailsRoutine()
{
    // A conversion stops the chain; the next frame change starts it again.
    if (m_b_Saving || !obj_Video)
        return;
    if (u_Preset_Index >= std::uint64_t(array_Presets.size()))
        return;
    const NodeImageInformation &preset = *array_Presets[qsizetype(u_Preset_Index)];
    // The preset's effect type and colours, the current record's effect
    // parameters; the effect runs on the full frame, as in the video, on a
    // worker with copies of both records. The chain goes on when it arrives.
    presetLooks->submit([frame = obj_Video->imgVideo(), size = preset.imgThumbnail().size(), type = preset.u_Type(),
                         effect = settingsForScaledPicture(*obj_Video, 0, 0),
                         colours = settingsForScaledPicture(preset, 0, 0), index = u_Preset_Index] {
        // The index travels with the look so that presetLookArrived can tell whether it is still
        // the one awaited.
        return PresetLook{presetThumbnailLook(frame, size, type, effect, colours), index};
    });
}

void AppDelegate::presetLookArrived(const PresetLook &arrived)
{
    // A look that is no longer awaited is dropped: if the index is back at 0 when the look of
    // index 4 arrives, they do not match. Dropping leaves the index alone, so a look lost to a
    // conversion is rendered again when the chain resumes.
    if (m_b_Saving || !obj_Video || arrived.index != u_Preset_Index
        || u_Preset_Index >= std::uint64_t(array_Presets.size()))
        return;
    const NodeImageInformation &preset = *array_Presets[qsizetype(u_Preset_Index)];
    // A missing look or strip image skips only the painting; the index still advances, so one
    // failed thumbnail does not hold up the rest. The painter ends with this block, before the
    // view is updated.
    if (!arrived.look.isNull() && !imgPresetThumbnails.isNull()) {
        QPainter painter(&imgPresetThumbnails);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The target is in device-independent units: a thumbnail 200 pixels wide with a pixel
        // ratio of 2 fills 100.
        painter.drawImage(presetThumbnailRect(u_Preset_Index, preset.imgThumbnail().deviceIndependentSize()),
                          arrived.look);
    }
    ++u_Preset_Index;
    // With 3 presets the index runs through 0, 1 and 2; at 3 no timer is set and the chain ends.
    if (u_Preset_Index < std::uint64_t(array_Presets.size()))
        scheduleTimer(timerCreatePresetThumbnails, 100, &AppDelegate::TimerPresetThumbnailsRoutine);
    if (viewPresets)
        viewPresets->update();
}
