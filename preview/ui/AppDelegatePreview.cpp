#include "app/ui/AppDelegate.h"

// Opening a video, the position slider and the trim handles.

void AppDelegate::OnOpen() {}

void AppDelegate::TimerSetInitialThumbnail() {}

void AppDelegate::OnChangePos() {}

void AppDelegate::Update_Crop_Menor() {}

void AppDelegate::Update_Crop_Maior() {}

void AppDelegate::TimerDragCropMenorRoutine() {}

void AppDelegate::TimerDragCropMaiorRoutine() {}
