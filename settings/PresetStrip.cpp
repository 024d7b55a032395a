/*
 * Lays preset thumbnails out in slots of equal width, turns a click back into a preset number and
 * words a preset's tooltip. The rectangle functions count presets from 0, while the click
 * functions and the tooltip count from 1, so the two differ by one for the same slot. The tooltip
 * takes its list from settingsChangedFromFresh and its amounts from recordFieldText, so it shows
 * stored values, not stage units.
 */
#include "settings/PresetStrip.h"

#include "settings/NodeImageInformation.h"
#include "settings/RecordDescription.h"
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
    // An empty size would make the scale below divide by zero.
    if (thumbnailSize.isEmpty() || viewHeight <= 0)
        return {};
    // A margin all round leaves room for the mark of the preset in use.
    const QSizeF box(kPresetSlotWidth - 2 * kPresetMarkMargin, viewHeight - 2 * kPresetMarkMargin);
    // The two margins take 10 points, so a view 10 high or less has no room for a thumbnail.
    if (box.height() <= 0)
        return {};
    // The tightest limit wins. For 186 × 105 in a view 100 high the box is 180 × 90, the scale is
    // 90 / 105 and about 159.4 × 90 is shown, 5 points from the top.
    const double scale = std::min({1.0, box.width() / thumbnailSize.width(), box.height() / thumbnailSize.height()});
    const QSizeF shown = thumbnailSize * scale;
    const double slotLeft = double(index) * kPresetSlotWidth;
    return QRectF(slotLeft + (kPresetSlotWidth - shown.width()) * 0.5, (viewHeight - shown.height()) * 0.5,
                  shown.width(), shown.height());
}

// Rounding up gives each slot its right edge: 190 names preset 1, 190.5 names preset 2, and 0
// names no preset.
float presetNumberAt(double x) { return float(std::ceil(x / kPresetSlotWidth)); }

std::optional<std::uint64_t> presetChosenAt(double x, int presetCount)
{
    const float n = presetNumberAt(x);
    // The negated comparison also turns away NaN, which would pass a plain n < 1 test and then
    // have no valid whole number.
    if (!(n >= 1.0f) || n > float(presetCount))
        return std::nullopt;
    return std::uint64_t(n);
}

QString presetDescription(std::uint64_t number, const NodeImageInformation &preset)
{
    static const NodeImageInformation fresh;
    const EffectTypeInfo *type = effectTypeInfo(preset.u_Type());
    const QString effect = type ? QCoreApplication::translate("Settings", type->title)
                                : QCoreApplication::translate("PresetStrip", "no effect");
    // A cartoon record with the vignette on at 20 reads, untranslated, "vignette on, vignette 20
    // (standard 10)": the flag and its slider are separate changes.
    QStringList changes;
    for (const SettingMention &m : settingsChangedFromFresh(preset)) {
        const QString field = QString::fromLatin1(m.setting->name);
        const QString words = QCoreApplication::translate("PresetStrip", settingWords(*m.setting).toUtf8().constData());
        if (m.setting->kind == RecordFieldKind::Flag)
            changes << (m.value != 0.0 ? QCoreApplication::translate("PresetStrip", "%1 on")
                                       : QCoreApplication::translate("PresetStrip", "%1 off"))
                           .arg(words);
        else
            changes << QCoreApplication::translate("PresetStrip", "%1 %2 (standard %3)")
                           .arg(words, recordFieldText(preset, field), recordFieldText(fresh, field));
    }
    const QString what = changes.isEmpty() ? QCoreApplication::translate("PresetStrip", "standard colours")
                                           : changes.join(QStringLiteral(", "));
    // The number fills %1 first; the two texts then go in together, so a percent sign inside one
    // is not taken for a place marker.
    return QCoreApplication::translate("PresetStrip", "Preset %1: %2, %3").arg(number).arg(effect, what);
}
