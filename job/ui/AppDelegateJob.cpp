#include "app/ui/AppDelegate.h"

// The conversion job.

void AppDelegate::OnSave() {}

void AppDelegate::TimerWatermarkVideoRoutineStep1() {}

void AppDelegate::TimerWatermarkVideoRoutineStep2() {}

void AppDelegate::TimerWatermarkVideoRoutineStep3() {}

void AppDelegate::TimerWatermarkVideoRoutineStep4() {}

void AppDelegate::TimerWatermarkVideoRoutineStep5() {}

void AppDelegate::TimerWatermarkVideoRoutineStep6() {}

void AppDelegate::TimerWatermarkVideoRoutineStep7() {}

void AppDelegate::TimerWatermarkVideoRoutineStep8() {}

void AppDelegate::CancelWatermarking() {}
