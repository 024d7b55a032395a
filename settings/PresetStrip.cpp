#include "settings/PresetStrip.h"

#include "settings/NodeImageInformation.h"
#include "settings/RecordFields.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>

QSizeF presetStripSize(int presetCount) { return QSizeF(presetCount * kPresetSlotWidth, kPresetStripHeight); }

QSizeF presetStripImageSize(int presetCount) { return QSizeF(presetCount * kPresetSlotWidth, kPresetThumbnailBox); }

QRectF presetThumbnailRect(std::uint64_t index, QSizeF thumbnailSize)
{
    // The slot's left edge is formed as an unsigned product, then as a
    // 32-bit real, like every other strip coordinate.
    const double x = float(index * std::uint64_t(kPresetSlotWidth));
    // Whole points, so the thumbnail's pixels land on the image's pixels.
    return QRectF(x, std::floor((kPresetThumbnailBox - thumbnailSize.height()) * 0.5), thumbnailSize.width(),
                  thumbnailSize.height());
}

QRectF presetThumbnailViewRect(std::uint64_t index, QSizeF thumbnailSize, double viewHeight)
{
    if (thumbnailSize.isEmpty() || viewHeight <= 0)
        return {};
    // A margin all round leaves room for the mark of the preset in use.
    const QSizeF box(kPresetSlotWidth - 2 * kPresetMarkMargin, viewHeight - 2 * kPresetMarkMargin);
    if (box.height() <= 0)
        return {};
    const double scale = std::min({1.0, box.width() / thumbnailSize.width(), box.height() / thumbnailSize.height()});
    const QSizeF shown = thumbnailSize * scale;
    const double slotLeft = double(index) * kPresetSlotWidth;
    return QRectF(slotLeft + (kPresetSlotWidth - shown.width()) * 0.5, (viewHeight - shown.height()) * 0.5,
                  shown.width(), shown.height());
}

float presetNumberAt(double x) { return float(std::ceil(x / kPresetSlotWidth)); }

std::optional<std::uint64_t> presetChosenAt(double x, int presetCount)
{
    const float n = presetNumberAt(x);
    if (!(n >= 1.0f) || n > float(presetCount))
        return std::nullopt;
    return std::uint64_t(n);
}

namespace {

// The words of the window's controls for the settings a preset can change.
struct SettingWords {
    const char *field;
    const char *words;
};
constexpr SettingWords kSettingWords[] = {
    {"f_sharp_Blur_Radius", QT_TRANSLATE_NOOP("PresetStrip", "sharpen blur")},
    {"f_sharp_Intensity", QT_TRANSLATE_NOOP("PresetStrip", "sharpen intensity")},
    {"f_kuwahara_Radius", QT_TRANSLATE_NOOP("PresetStrip", "brush radius")},
    {"f_toon_quantizationLevels", QT_TRANSLATE_NOOP("PresetStrip", "colour levels")},
    {"f_toon_threshold", QT_TRANSLATE_NOOP("PresetStrip", "edge threshold")},
    {"f_sketch_edgestrength", QT_TRANSLATE_NOOP("PresetStrip", "edge strength")},
    {"f_Brightness", QT_TRANSLATE_NOOP("PresetStrip", "brightness")},
    {"f_Contrast", QT_TRANSLATE_NOOP("PresetStrip", "contrast")},
    {"b_Gamma", QT_TRANSLATE_NOOP("PresetStrip", "gamma")},
    {"f_Gamma", QT_TRANSLATE_NOOP("PresetStrip", "gamma")},
    {"b_Exposure", QT_TRANSLATE_NOOP("PresetStrip", "exposure")},
    {"f_Exposure", QT_TRANSLATE_NOOP("PresetStrip", "exposure")},
    {"f_Saturation", QT_TRANSLATE_NOOP("PresetStrip", "saturation")},
    {"f_Red_Balance", QT_TRANSLATE_NOOP("PresetStrip", "red")},
    {"f_Green_Balance", QT_TRANSLATE_NOOP("PresetStrip", "green")},
    {"f_Blue_Balance", QT_TRANSLATE_NOOP("PresetStrip", "blue")},
    {"b_Vignetting", QT_TRANSLATE_NOOP("PresetStrip", "vignette")},
    {"f_Vignetting", QT_TRANSLATE_NOOP("PresetStrip", "vignette")},
    {"b_Light", QT_TRANSLATE_NOOP("PresetStrip", "light")},
    {"f_Light", QT_TRANSLATE_NOOP("PresetStrip", "light")},
};

QString tr(const char *text) { return QCoreApplication::translate("PresetStrip", text); }

} // namespace

QString presetDescription(std::uint64_t number, const NodeImageInformation &preset)
{
    static const NodeImageInformation fresh;
    QString effect;
    switch (preset.u_Type()) {
    case EffectCartoon:
        effect = tr("Cartoon");
        break;
    case EffectToon:
        effect = tr("Toon");
        break;
    case EffectSketch:
        effect = tr("Sketch");
        break;
    default:
        effect = tr("no effect");
        break;
    }
    QStringList changes;
    for (const SettingWords &setting : kSettingWords) {
        const QString field = QString::fromLatin1(setting.field);
        const QString value = recordFieldText(preset, field);
        const QString standard = recordFieldText(fresh, field);
        if (value == standard)
            continue;
        const QString words = tr(setting.words);
        if (field.startsWith(QLatin1Char('b')))
            changes << (value == QLatin1String("1") ? tr("%1 on") : tr("%1 off")).arg(words);
        else
            changes << tr("%1 %2 (standard %3)").arg(words, value, standard);
    }
    const QString what = changes.isEmpty() ? tr("standard colours") : changes.join(QStringLiteral(", "));
    return tr("Preset %1: %2, %3").arg(number).arg(effect, what);
}
