#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

// One opened video (path, duration, frame rate, the current frame) together
// with one complete set of effect settings. The same type serves as the
// current record and as every preset; records are shared, never copied, so
// choosing a preset makes that very record current.
//
// Values are stored in the units of the sliders that write them: most colour
// values in hundredths, the vignette in tenths; the effects divide on use.
class NodeImageInformation {
public:
    // Declares a field with its reader (the field's name) and its writer
    // ("set" + the name with a capital first letter). Neither has side effects.
#define MIRLONDA_RECORD_FIELD(Type, name, Setter, init)                      \
public:                                                                      \
    const Type &name() const { return m_##name; }                           \
    void Setter(const Type &value) { m_##name = value; }                    \
private:                                                                     \
    Type m_##name = init;

    // Video fields.
    MIRLONDA_RECORD_FIELD(QString, sPath, setSPath, {})
    MIRLONDA_RECORD_FIELD(QString, sFilenameAlone, setSFilenameAlone, {})
    MIRLONDA_RECORD_FIELD(QString, sExtension, setSExtension, {})
    MIRLONDA_RECORD_FIELD(QString, sDimensions, setSDimensions, {})
    MIRLONDA_RECORD_FIELD(QString, sThumbnail, setSThumbnail, {})
    MIRLONDA_RECORD_FIELD(QString, sMOVFile, setSMOVFile, {})
    MIRLONDA_RECORD_FIELD(QString, sDuration, setSDuration, {})
    MIRLONDA_RECORD_FIELD(QString, s_File_Size, setS_File_Size, {})
    MIRLONDA_RECORD_FIELD(std::int64_t, i_Duration_In_Seconds, setI_Duration_In_Seconds, 0)
    MIRLONDA_RECORD_FIELD(float, f_FPS, setF_FPS, 0.0f)

    // Effect settings.
    MIRLONDA_RECORD_FIELD(std::uint64_t, u_Type, setU_Type, 1)
    MIRLONDA_RECORD_FIELD(float, f_sharp_Blur_Radius, setF_sharp_Blur_Radius, 30.0f)
    MIRLONDA_RECORD_FIELD(float, f_sharp_Intensity, setF_sharp_Intensity, 8.0f)
    MIRLONDA_RECORD_FIELD(std::int64_t, f_kuwahara_Radius, setF_kuwahara_Radius, 6) // whole pixels
    MIRLONDA_RECORD_FIELD(float, f_toon_quantizationLevels, setF_toon_quantizationLevels, 12.0f)
    MIRLONDA_RECORD_FIELD(float, f_toon_threshold, setF_toon_threshold, 49.0f)
    MIRLONDA_RECORD_FIELD(float, f_sketch_edgestrength, setF_sketch_edgestrength, 100.0f)
    MIRLONDA_RECORD_FIELD(float, f_Brightness, setF_Brightness, 0.0f)
    MIRLONDA_RECORD_FIELD(float, f_Contrast, setF_Contrast, 100.0f)
    MIRLONDA_RECORD_FIELD(std::uint8_t, b_Gamma, setB_Gamma, 0)
    MIRLONDA_RECORD_FIELD(float, f_Gamma, setF_Gamma, 75.0f)
    MIRLONDA_RECORD_FIELD(std::uint8_t, b_Exposure, setB_Exposure, 1)
    MIRLONDA_RECORD_FIELD(float, f_Exposure, setF_Exposure, 140.0f)
    MIRLONDA_RECORD_FIELD(float, f_Saturation, setF_Saturation, 100.0f)
    MIRLONDA_RECORD_FIELD(float, f_Red_Balance, setF_Red_Balance, 100.0f)
    MIRLONDA_RECORD_FIELD(float, f_Green_Balance, setF_Green_Balance, 100.0f)
    MIRLONDA_RECORD_FIELD(float, f_Blue_Balance, setF_Blue_Balance, 100.0f)
    MIRLONDA_RECORD_FIELD(std::uint8_t, b_Vignetting, setB_Vignetting, 0)
    MIRLONDA_RECORD_FIELD(float, f_Vignetting, setF_Vignetting, 10.0f)
    MIRLONDA_RECORD_FIELD(std::uint8_t, b_Light, setB_Light, 0)
    MIRLONDA_RECORD_FIELD(float, f_Light, setF_Light, 50.0f)

    // Frames: QImage is an implicitly shared handle, so one frame can sit in
    // the current record and in every preset without being copied.
    MIRLONDA_RECORD_FIELD(QImage, imgVideo, setImgVideo, {})
    MIRLONDA_RECORD_FIELD(QImage, imgThumbnail, setImgThumbnail, {})

#undef MIRLONDA_RECORD_FIELD

public:
    // True when both records hold the same effect type and effect settings
    // (the video fields are not compared).
    bool sameEffectSettings(const NodeImageInformation &other) const;

    // Copies the effect type and every effect setting of `other` into this
    // record, leaving the video fields alone.
    void copyEffectSettingsFrom(const NodeImageInformation &other);
};

using RecordPtr = std::shared_ptr<NodeImageInformation>;
using RecordList = QList<RecordPtr>;

// The effect types that u_Type encodes.
enum EffectType : std::uint64_t { EffectCartoon = 1, EffectToon = 2, EffectSketch = 3 };
