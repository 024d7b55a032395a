#pragma once

#include "settings/SettingsSchema.h"

#include <QPointer>

#include <array>

class AppDelegate;
class DoubleSlider;
class QCheckBox;
class QGridLayout;
class QLabel;
class QWidget;

// The controls of the settings schema, keyed by field: a slider and its value
// label for every slider setting, a check box for every flag. The window owns
// the widgets; these are weak references. Each widget's object name is its
// control name ("sliderBrightness", "labelBrightness", "checkGamma").
struct SettingControls {
    std::array<QPointer<DoubleSlider>, kRecordFieldCount> sliders;
    std::array<QPointer<QLabel>, kRecordFieldCount> labels;
    std::array<QPointer<QCheckBox>, kRecordFieldCount> checks;

    DoubleSlider *slider(RecordField field) const;
    QLabel *label(RecordField field) const;
    QCheckBox *check(RecordField field) const;
};

// Adds the controls of `group` to `grid`, one line per slider in the order of
// the schema's rows: the check box of the same control (or else the title),
// the slider and its value label. They start at a new record's values and
// are entered in `controls`.
void addSettingRows(QGridLayout *grid, QWidget *parent, SettingControls &controls, SettingGroup group);

// Connects every control in `controls` to its named handler on `app`.
void connectSettingControls(const SettingControls &controls, AppDelegate *app);

// The named handler and the control readers of every control in the schema,
// declared in AppDelegate's class: OnChangeBrightness(), sliderBrightness(),
// labelBrightness() for a slider; OnChangeCheckGamma(), checkGamma() for a
// check box.
#define MIRLONDA_SLIDER_MEMBERS(kind, name, Setter, init, group, control, ...)                                         \
    void OnChange##control();                                                                                          \
    DoubleSlider *slider##control() const;                                                                             \
    QLabel *label##control() const;
#define MIRLONDA_CHECK_MEMBERS(kind, name, Setter, init, group, control, ...)                                          \
    void OnChangeCheck##control();                                                                                     \
    QCheckBox *check##control() const;
#define MIRLONDA_SETTING_CONTROL_MEMBERS                                                                               \
    MIRLONDA_RECORD_FIELDS(MIRLONDA_NO_ROW, MIRLONDA_NO_ROW, MIRLONDA_SLIDER_MEMBERS, MIRLONDA_CHECK_MEMBERS)
