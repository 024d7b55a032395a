/*
 * Builds the slider, value label and check box of each schema row in a group and ties them to
 * their handlers. addSettingRows creates the widgets and enters them in SettingControls by field;
 * connectSettingControls then walks the schema and connects what it finds there, so it has to run
 * after the rows were added. The readers give null for a field that has no widget or whose widget
 * was destroyed.
 */
#include "settings/ui/SettingControls.h"

#include "app/ui/AppDelegate.h"
#include "app/ui/DoubleSlider.h"
#include "settings/ControlLabels.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>

#include <algorithm>

namespace {

using Handler = void (AppDelegate::*)();

// The named handler of a field's control.
Handler handlerOf(RecordField field)
{
    switch (field) {
#define MIRLONDA_SLIDER_HANDLER(kind, name, Setter, init, group, control, ...)                                         \
    case RecordField::name:                                                                                            \
        return &AppDelegate::OnChange##control;
#define MIRLONDA_CHECK_HANDLER(kind, name, Setter, init, group, control, ...)                                          \
    case RecordField::name:                                                                                            \
        return &AppDelegate::OnChangeCheck##control;
        MIRLONDA_RECORD_FIELDS(MIRLONDA_NO_ROW, MIRLONDA_NO_ROW, MIRLONDA_SLIDER_HANDLER, MIRLONDA_CHECK_HANDLER)
#undef MIRLONDA_SLIDER_HANDLER
#undef MIRLONDA_CHECK_HANDLER
    default:
        // Fields with neither a slider nor a check box end here. connectSettingControls asks only
        // for fields that hold a widget.
        return nullptr;
    }
}

// The check box that shares a slider's control name, if the schema has one.
const SettingSchema *checkBoxBeside(const SettingSchema &slider)
{
    // The names are compared as text, since equal names in two rows need not share one pointer.
    for (const SettingSchema &s : kSettingSchema)
        if (s.control == SettingControl::CheckBox && QLatin1String(s.controlName) == QLatin1String(slider.controlName))
            return &s;
    return nullptr;
}

QString controlName(const char *kind, const SettingSchema &s)
{
    return QLatin1String(kind) + QLatin1String(s.controlName);
}

} // namespace

DoubleSlider *SettingControls::slider(RecordField field) const { return sliders[std::size_t(field)]; }
QLabel *SettingControls::label(RecordField field) const { return labels[std::size_t(field)]; }
QCheckBox *SettingControls::check(RecordField field) const { return checks[std::size_t(field)]; }

// To be called once per set of controls: a second call would connect again, and each change would
// run its handler twice.
void connectSettingControls(const SettingControls &controls, AppDelegate *app)
{
    for (const SettingSchema &s : kSettingSchema) {
        // clicked is not emitted by setChecked, so showing a record in the controls does not run
        // the check box handlers.
        if (QCheckBox *check = controls.check(s.field))
            QObject::connect(check, &QCheckBox::clicked, app, handlerOf(s.field));
        if (DoubleSlider *slider = controls.slider(s.field))
            QObject::connect(slider, &DoubleSlider::moved, app, handlerOf(s.field));
    }
}

void addSettingRows(QGridLayout *grid, QWidget *parent, SettingControls &controls, SettingGroup group)
{
    QList<const SettingSchema *> rows;
    for (const SettingSchema &s : kSettingSchema)
        if (s.group == group && s.control == SettingControl::Slider)
            rows.append(&s);
    // Stable, so sliders with the same row number keep their schema order: rows 2, 1, 2 become 1
    // and then both 2s as listed.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SettingSchema *a, const SettingSchema *b) { return a->row < b->row; });

    const NodeImageInformation fresh;
    // Starts below what the grid already holds, so several groups can share one grid. An empty
    // QGridLayout already reports one row, so the first line is then 1.
    int line = grid->rowCount();
    for (const SettingSchema *s : rows) {
        // The check box takes the place of the title. A flag gets its widget only this way,
        // through a slider in this group with the same control name.
        if (const SettingSchema *flag = checkBoxBeside(*s)) {
            auto *check = new QCheckBox(QCoreApplication::translate("Settings", flag->title), parent);
            check->setObjectName(controlName("check", *flag));
            check->setChecked(checkValueOf(checkControlOf(flag->field), fresh));
            // Entered under the flag's own field, not the slider's, because the handler and
            // check() look it up by that field.
            controls.checks[std::size_t(flag->field)] = check;
            grid->addWidget(check, line, 0);
        } else {
            grid->addWidget(new QLabel(QCoreApplication::translate("Settings", s->title), parent), line, 0);
        }
        auto *slider = new DoubleSlider(s->minimum, s->maximum, s->defaultValue, s->step, parent);
        slider->setObjectName(controlName("slider", *s));
        slider->setAccessibleName(QCoreApplication::translate("Settings", s->title));
        // Read out as the label shows it: "1.40" for an exposure of 140.
        slider->setShownUnits(s->label.whole ? 1.0 : s->label.divisor,
                              [format = s->label](double value) { return labelText(format, value); });
        controls.sliders[std::size_t(s->field)] = slider;
        grid->addWidget(slider, line, 1);

        auto *label = new QLabel(sliderLabel(sliderControlOf(s->field), fresh), parent);
        label->setObjectName(controlName("label", *s));
        // A minimum width with right alignment keeps short values from narrowing the column.
        label->setMinimumWidth(52);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        controls.labels[std::size_t(s->field)] = label;
        grid->addWidget(label, line, 2);
        ++line;
    }
}
