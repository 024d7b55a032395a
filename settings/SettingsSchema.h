#pragma once

#include <QImage>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <iterator>

// Every field of the settings record, declared once, in the record's order.
// The record's readers and writers, the names --set accepts and --help lists,
// the sliders and check boxes of the control panel with their value labels,
// and the units the effect stages divide by are all made from these rows.
// A new setting is one row here, plus the stage that reads it.
//
//   FIELD(type, name, setter, default)
//       A video field: what the record knows of the opened video.
//   SETTING(kind, name, setter, default, group, meaning)
//       An effect setting without a control of its own (the effect type is
//       chosen on the effect tabs).
//   SLIDER(kind, name, setter, default, group, control, title, minimum, maximum, step, row,
//          unit, label, meaning)
//       An effect setting with a slider and a value label: `slider<control>`
//       and `label<control>`, handled by `OnChange<control>`.
//   CHECK(kind, name, setter, default, group, control, title, meaning)
//       A flag with a check box, `check<control>`, handled by
//       `OnChangeCheck<control>`; it stands in the row of the slider of the
//       same control and takes the place of that slider's title.
//
// kind     Real (32-bit real), Whole (signed 64-bit whole number), Flag (one
//          byte, 0 off, 1 on), Type (the effect type, 1 to 3).
// group    Where the control is: the Cartoon, Toon or Sketch page of the
//          effect tabs, or the Colour adjustments. Effect for the type itself.
// minimum, maximum, step
//          The slider's range and resolution, in the stored units.
// row      The control's place in its group, counted from the top.
// unit     What the effect stages divide the stored value by: the record keeps
//          most colour values in hundredths and the vignette in tenths.
// label    The value label's text, in the unit the effect uses: one format
//          whatever set the value (the slider, a preset, a reset).
// meaning  One line for --help.
//
// Every slider shows the record's value: a preset or a reset moves them all,
// the effect-parameter sliders (groups Cartoon, Toon, Sketch) included.
// clang-format off
#define MIRLONDA_RECORD_FIELDS(FIELD, SETTING, SLIDER, CHECK)                                                         \
    FIELD(QString, sPath, setSPath, {})                                                                               \
    FIELD(QString, sFilenameAlone, setSFilenameAlone, {})                                                             \
    FIELD(QString, sExtension, setSExtension, {})                                                                     \
    FIELD(QString, sDimensions, setSDimensions, {})                                                                   \
    FIELD(QString, sThumbnail, setSThumbnail, {})                                                                     \
    FIELD(QString, sMOVFile, setSMOVFile, {})                                                                         \
    FIELD(QString, sDuration, setSDuration, {})                                                                       \
    FIELD(QString, s_File_Size, setS_File_Size, {})                                                                   \
    FIELD(std::int64_t, i_Duration_In_Seconds, setI_Duration_In_Seconds, 0)                                           \
    FIELD(float, f_FPS, setF_FPS, 0.0f)                                                                               \
                                                                                                                      \
    SETTING(Type, u_Type, setU_Type, 1, Effect, "effect")                                                              \
    SLIDER(Real, f_sharp_Blur_Radius, setF_sharp_Blur_Radius, 30, Cartoon, SharpBlur,                                 \
           QT_TRANSLATE_NOOP("Settings", "Sharpen blur"),                                                             \
           0, 100, 0.5, 1, 1, decimals(1), "cartoon: unsharp mask blur radius, pixels")                               \
    SLIDER(Real, f_sharp_Intensity, setF_sharp_Intensity, 8, Cartoon, SharpIntensity,                                 \
           QT_TRANSLATE_NOOP("Settings", "Sharpen intensity"),                                                        \
           0, 20, 0.1, 2, 1, decimals(1), "cartoon: unsharp mask intensity")                                          \
    SLIDER(Whole, f_kuwahara_Radius, setF_kuwahara_Radius, 6, Cartoon, BrushRadius,                                   \
           QT_TRANSLATE_NOOP("Settings", "Brush radius"),                                                             \
           0, 20, 0.1, 3, 1, wholeNumber(), "cartoon: Kuwahara radius, whole pixels")                                 \
    SLIDER(Real, f_toon_quantizationLevels, setF_toon_quantizationLevels, 12, Toon, Quantization,                     \
           QT_TRANSLATE_NOOP("Settings", "Colour levels"),                                                            \
           2, 64, 0.5, 1, 1, decimals(1), "toon: colour quantization levels")                                         \
    SLIDER(Real, f_toon_threshold, setF_toon_threshold, 49, Toon, Threshold,                                          \
           QT_TRANSLATE_NOOP("Settings", "Edge threshold"),                                                           \
           0, 100, 0.5, 2, 100, decimals(100), "toon: edge threshold, hundredths")                                    \
    SLIDER(Real, f_sketch_edgestrength, setF_sketch_edgestrength, 100, Sketch, EdgeStrength,                          \
           QT_TRANSLATE_NOOP("Settings", "Edge strength"),                                                            \
           0, 500, 1, 1, 100, decimals(100), "sketch: edge strength, hundredths")                                     \
    SLIDER(Real, f_Brightness, setF_Brightness, 0, Colour, Brightness,                                                \
           QT_TRANSLATE_NOOP("Settings", "Brightness"),                                                               \
           -100, 100, 1, 1, 100, decimals(1), "brightness, hundredths")                                               \
    SLIDER(Real, f_Contrast, setF_Contrast, 100, Colour, Contrast,                                                    \
           QT_TRANSLATE_NOOP("Settings", "Contrast"),                                                                 \
           25, 400, 1, 2, 100, decimals(1), "contrast, hundredths")                                                   \
    CHECK(Flag, b_Gamma, setB_Gamma, 0, Colour, Gamma,                                                                \
          QT_TRANSLATE_NOOP("Settings", "Gamma"), "gamma adjustment on")                                              \
    SLIDER(Real, f_Gamma, setF_Gamma, 75, Colour, Gamma,                                                              \
           QT_TRANSLATE_NOOP("Settings", "Gamma"),                                                                    \
           10, 300, 1, 4, 100, decimalsInSingle(100), "gamma power, hundredths")                       \
    CHECK(Flag, b_Exposure, setB_Exposure, 1, Colour, Exposure,                                                       \
          QT_TRANSLATE_NOOP("Settings", "Exposure"), "exposure adjustment on")                                        \
    SLIDER(Real, f_Exposure, setF_Exposure, 140, Colour, Exposure,                                                    \
           QT_TRANSLATE_NOOP("Settings", "Exposure"),                                                                 \
           -300, 300, 1, 5, 100, decimals(100), "exposure, hundredths of a stop")                                     \
    SLIDER(Real, f_Saturation, setF_Saturation, 100, Colour, Saturation,                                              \
           QT_TRANSLATE_NOOP("Settings", "Saturation"),                                                               \
           0, 300, 1, 3, 100, decimals(1), "saturation, hundredths")                                                  \
    SLIDER(Real, f_Red_Balance, setF_Red_Balance, 100, Colour, RedBalance,                                            \
           QT_TRANSLATE_NOOP("Settings", "Red"),                                                                      \
           0, 200, 1, 8, 100, decimals(100), "red channel factor, hundredths")                                        \
    SLIDER(Real, f_Green_Balance, setF_Green_Balance, 100, Colour, GreenBalance,                                      \
           QT_TRANSLATE_NOOP("Settings", "Green"),                                                                    \
           0, 200, 1, 9, 100, decimals(100), "green channel factor, hundredths")                                      \
    SLIDER(Real, f_Blue_Balance, setF_Blue_Balance, 100, Colour, BlueBalance,                                         \
           QT_TRANSLATE_NOOP("Settings", "Blue"),                                                                     \
           0, 200, 1, 10, 100, decimals(100), "blue channel factor, hundredths")                                      \
    CHECK(Flag, b_Vignetting, setB_Vignetting, 0, Colour, Vignette,                                                   \
          QT_TRANSLATE_NOOP("Settings", "Vignette"), "vignette on")                                                   \
    SLIDER(Real, f_Vignetting, setF_Vignetting, 10, Colour, Vignette,                                                 \
           QT_TRANSLATE_NOOP("Settings", "Vignette"),                                                                 \
           0, 50, 0.5, 6, 10, decimals(10), "vignette intensity, tenths")                                             \
    CHECK(Flag, b_Light, setB_Light, 0, Colour, Light,                                                                \
          QT_TRANSLATE_NOOP("Settings", "Light"), "highlight and shadow adjustment on")                               \
    SLIDER(Real, f_Light, setF_Light, 50, Colour, Light,                                                              \
           QT_TRANSLATE_NOOP("Settings", "Light"),                                                                    \
           0, 100, 1, 7, 100, decimals(100), "highlight and shadow amount, hundredths")                               \
                                                                                                                      \
    FIELD(QImage, imgVideo, setImgVideo, {})                                                                          \
    FIELD(QImage, imgThumbnail, setImgThumbnail, {})
// clang-format on

// A row macro that makes nothing, for the kinds of row a use skips.
#define MIRLONDA_NO_ROW(...)

// Every field by name: RecordField::f_Brightness.
enum class RecordField : int {
#define MIRLONDA_FIELD_ENUMERATOR(first, name, ...) name,
    MIRLONDA_RECORD_FIELDS(MIRLONDA_FIELD_ENUMERATOR, MIRLONDA_FIELD_ENUMERATOR, MIRLONDA_FIELD_ENUMERATOR,
                           MIRLONDA_FIELD_ENUMERATOR)
#undef MIRLONDA_FIELD_ENUMERATOR
};

#define MIRLONDA_COUNT_ROW(...) +1
constexpr int kRecordFieldCount =
    0 MIRLONDA_RECORD_FIELDS(MIRLONDA_COUNT_ROW, MIRLONDA_COUNT_ROW, MIRLONDA_COUNT_ROW, MIRLONDA_COUNT_ROW);
#undef MIRLONDA_COUNT_ROW

enum class RecordFieldKind {
    Real,  // 32-bit real: any finite number
    Whole, // signed whole number, 0 or more
    Flag,  // 0 (off) or 1 (on)
    Type,  // effect type: 1 cartoon, 2 toon, 3 sketch
};

// How each kind is stored in the record.
template <RecordFieldKind> struct SettingStorageOf;
template <> struct SettingStorageOf<RecordFieldKind::Real> { using type = float; };
template <> struct SettingStorageOf<RecordFieldKind::Whole> { using type = std::int64_t; };
template <> struct SettingStorageOf<RecordFieldKind::Flag> { using type = std::uint8_t; };
template <> struct SettingStorageOf<RecordFieldKind::Type> { using type = std::uint64_t; };
template <RecordFieldKind K> using SettingStorage = typename SettingStorageOf<K>::type;

enum class SettingGroup { Effect, Cartoon, Toon, Sketch, Colour };
enum class SettingControl { None, Slider, CheckBox };

// The text of a value label: "%.2f" of the value divided by `divisor`, the
// quotient formed in 64 or in 32 bits; or the value as a whole number ("%ld").
struct LabelFormat {
    bool whole = false;
    double divisor = 1.0;
    bool singlePrecision = false;
};
constexpr LabelFormat decimals(double divisor) { return {false, divisor, false}; }
constexpr LabelFormat decimalsInSingle(double divisor) { return {false, divisor, true}; }
constexpr LabelFormat wholeNumber() { return {true, 1.0, false}; }

// One effect setting as the rows above declare it.
struct SettingSchema {
    RecordField field;
    const char *name;        // the record's name, "f_Brightness"
    RecordFieldKind kind;
    double defaultValue;
    SettingGroup group;
    SettingControl control;
    const char *controlName; // "Brightness" for sliderBrightness, labelBrightness; "" for none
    const char *title;       // the text beside the control, to translate in the context "Settings"
    double minimum, maximum, step;
    int row;
    float unit;
    LabelFormat label;
    const char *meaning;
};

#define MIRLONDA_SETTING_ROW(kind, name, Setter, init, group, meaning)                                            \
    SettingSchema{RecordField::name, #name, RecordFieldKind::kind, double(init), SettingGroup::group,               \
                  SettingControl::None, "", "", 0, 0, 0, 0, 1.0f, {}, meaning},
#define MIRLONDA_SLIDER_ROW(kind, name, Setter, init, group, control, title, minimum, maximum, step, row, unit,    \
                            label, meaning)                                                                         \
    SettingSchema{RecordField::name, #name, RecordFieldKind::kind, double(init), SettingGroup::group,               \
                  SettingControl::Slider, #control, title, minimum, maximum, step, row, float(unit), label, meaning},
#define MIRLONDA_CHECK_ROW(kind, name, Setter, init, group, control, title, meaning)                               \
    SettingSchema{RecordField::name, #name, RecordFieldKind::kind, double(init), SettingGroup::group,               \
                  SettingControl::CheckBox, #control, title, 0, 1, 1, 0, 1.0f, {}, meaning},
// The effect settings, in the record's order.
inline constexpr SettingSchema kSettingSchema[] = {
    MIRLONDA_RECORD_FIELDS(MIRLONDA_NO_ROW, MIRLONDA_SETTING_ROW, MIRLONDA_SLIDER_ROW, MIRLONDA_CHECK_ROW)};
#undef MIRLONDA_SETTING_ROW
#undef MIRLONDA_SLIDER_ROW
#undef MIRLONDA_CHECK_ROW

// The index of an effect setting's row; -1 for a video field.
constexpr int settingSchemaIndex(RecordField field)
{
    for (int i = 0; i < int(std::size(kSettingSchema)); ++i)
        if (kSettingSchema[i].field == field)
            return i;
    return -1;
}

// The row of an effect setting; null for a video field.
constexpr const SettingSchema *settingSchema(RecordField field)
{
    const int i = settingSchemaIndex(field);
    return i < 0 ? nullptr : &kSettingSchema[i];
}

// The row of the effect setting called `name` ("f_Brightness"); null for
// any other name, a video field's included.
const SettingSchema *settingSchemaNamed(const QString &name);

class NodeImageInformation;

// An effect setting's stored value, widened to 64 bits; 0 for a video field.
double settingValue(const NodeImageInformation &record, RecordField field);
// Stores `value` in an effect setting, in its kind: a real narrowed to 32
// bits, a whole number cut toward zero, a flag 1 for anything but 0.
void setSettingValue(NodeImageInformation &record, RecordField field, double value);

// The text of a value label showing `value` (a field's stored value).
QString labelText(const LabelFormat &format, double value);
