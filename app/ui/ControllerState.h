#pragma once

#include <QImage>
#include <QSizeF>

#include <cstdint>
#include <optional>

class NodeImageInformation;
class QTabWidget;

// What the views read of the application controller. The window and its
// views hold it as a const reference, draw from it, and tell the controller
// what the user did through their signals, which the controller connects
// when the window's layout has been loaded (AppDelegate::awakeFromNib). No
// view writes the controller's state.
class ControllerState {
public:
    virtual ~ControllerState() = default;

    // The current record (obj_Video), or null before a video is open.
    virtual const NodeImageInformation *currentRecord() const = 0;

    // The presets (array_Presets), by list index.
    virtual int presetCount() const = 0;
    virtual const NodeImageInformation &preset(int index) const = 0;
    // The list index of the preset that is the current record, if one is.
    virtual std::optional<int> presetInUse() const = 0;
    // The strip image (imgPresetThumbnails), null before the first frame,
    // and the strip's size in points (sizePresetThumbnailsImageStrip).
    virtual const QImage &presetStrip() const = 0;
    virtual QSizeF presetStripSizeInPoints() const = 0;

    // The kept range, in percent of the duration (f_Cut_Percent_Menor and
    // f_Cut_Percent_Maior); both 0 while no video is open.
    virtual float cutStart() const = 0;
    virtual float cutEnd() const = 0;
    // The width of the preview, over which drags on the cut bar are measured.
    virtual double previewWidth() const = 0;

    // A conversion job runs (m_b_Saving).
    virtual bool saving() const = 0;

    // The effect tab view's question: may the tab at `index` be selected?
    virtual bool shouldSelectTabViewItem(const QTabWidget *tabView, int index) const = 0;
};
