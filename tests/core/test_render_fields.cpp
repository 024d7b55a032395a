/*
 * Sets effect settings of a record through their text names and reads them back as text. The table
 * from recordFields() drives the first test, which changes one field at a time and compares the
 * rest with an untouched record. The others feed setRecordField good and bad values and names: an
 * empty answer means the value was stored, any other text is the error, and the record then keeps
 * what it had.
 */
#include "settings/NodeImageInformation.h"
#include "settings/RecordFields.h"

#include <gtest/gtest.h>

// Every effect setting of the record is reachable by its record name, and
// writing through the table lands in that field and no other.
TEST(RenderFields, EveryEffectSettingIsReachableAndWritesOnlyItself)
{
    const QStringList expected = {
        "u_Type", "f_sharp_Blur_Radius", "f_sharp_Intensity", "f_kuwahara_Radius", "f_toon_quantizationLevels",
        "f_toon_threshold", "f_sketch_edgestrength", "f_Brightness", "f_Contrast", "b_Gamma", "f_Gamma",
        "b_Exposure", "f_Exposure", "f_Saturation", "f_Red_Balance", "f_Green_Balance", "f_Blue_Balance",
        "b_Vignetting", "f_Vignetting", "b_Light", "f_Light"};
    QStringList names;
    for (const RecordFieldInfo &f : recordFields())
        names << f.name;
    // The lists are compared whole, so a new, missing, repeated or reordered field fails until the
    // expected names are updated too.
    EXPECT_EQ(names, expected);

    for (const RecordFieldInfo &f : recordFields()) {
        NodeImageInformation r;
        const NodeImageInformation defaults;
        // A number inside the slider's range (7 where it is), away from the default.
        const SettingSchema *schema = settingSchemaNamed(f.name);
        QString number = "7";
        // A third of the way up the range, rounded so that whole-number fields take it and it
        // reads back as the same text: a slider from 10 to 40 gives 10 + 30 / 3 = 20. A range of
        // -100 to 100 holds 7 and keeps it.
        if (schema && schema->control == SettingControl::Slider && (7 < schema->minimum || 7 > schema->maximum))
            number = QString::number(qRound(schema->minimum + (schema->maximum - schema->minimum) / 3));
        // A flag is set to the opposite of its default, and the type to 3, the highest accepted
        // value, as its default is 1. Writing the default itself would not show that anything was
        // stored.
        const QString value = f.kind == RecordFieldKind::Flag ? (recordFieldText(r, f.name) == "1" ? "0" : "1")
                              : f.kind == RecordFieldKind::Type ? "3"
                                                                : number;
        ASSERT_EQ(setRecordField(r, f.name, value), QString()) << qPrintable(f.name);
        EXPECT_EQ(recordFieldText(r, f.name), value) << qPrintable(f.name);
        for (const RecordFieldInfo &other : recordFields())
            if (other.name != f.name) {
                EXPECT_EQ(recordFieldText(r, other.name), recordFieldText(defaults, other.name))
                    << qPrintable(f.name) << " changed " << qPrintable(other.name);
            }
    }
}

TEST(RenderFields, ValuesAreParsedByTheFieldsType)
{
    // stored is the field's text after the call. In the refused rows it is the default, such as 6
    // for f_kuwahara_Radius.
    struct Case { const char *field, *value; bool ok; const char *stored; };
    const Case cases[] = {
        {"f_Brightness", "20", true, "20"},
        {"f_Brightness", "-12.5", true, "-12.5"},
        {"f_Brightness", " 3 ", true, "3"},
        {"f_Brightness", "abc", false, "0"},
        {"f_Brightness", "", false, "0"},
        {"f_Brightness", "nan", false, "0"},
        {"f_Brightness", "inf", false, "0"},
        {"f_Brightness", "1e300", false, "0"},      // beyond a 32-bit real
        {"f_kuwahara_Radius", "4", true, "4"},
        {"f_kuwahara_Radius", "0", true, "0"},
        {"f_kuwahara_Radius", "4.5", false, "6"},   // whole pixels only
        {"f_kuwahara_Radius", "-1", false, "6"},
        {"b_Vignetting", "1", true, "1"},
        {"b_Vignetting", "2", false, "0"},
        {"b_Vignetting", "yes", false, "0"},
        {"u_Type", "2", true, "2"},
        {"u_Type", "0", false, "1"},                 // would render no picture
        {"u_Type", "4", false, "1"},
        {"u_Type", "1.0", false, "1"},
    };
    for (const Case &c : cases) {
        // A fresh record for each row, so that no earlier value can pass for a default.
        NodeImageInformation r;
        const QString error = setRecordField(r, c.field, c.value);
        EXPECT_EQ(error.isEmpty(), c.ok) << c.field << "=" << c.value << ": " << qPrintable(error);
        EXPECT_EQ(recordFieldText(r, c.field), c.stored) << c.field << "=" << c.value;
        if (!c.ok) {
            EXPECT_TRUE(error.contains(c.field)) << qPrintable(error);
        }
    }
}

TEST(RenderFields, UnknownAndVideoFieldsAreRefusedByName)
{
    // Names are matched with their case and prefix, so f_brightness and Brightness both fail. The
    // value "1" suits every kind of field, which leaves the name as the only reason to refuse.
    for (const char *name : {"f_brightness", "Brightness", "sPath", "f_FPS", "imgVideo", ""}) {
        NodeImageInformation r;
        const QString error = setRecordField(r, name, "1");
        EXPECT_TRUE(error.contains(QStringLiteral("unknown setting \"%1\"").arg(name))) << qPrintable(error);
        EXPECT_TRUE(r.sameEffectSettings(NodeImageInformation()));
        EXPECT_FALSE(findRecordField(name));
    }
}
