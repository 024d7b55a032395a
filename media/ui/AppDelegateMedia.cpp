#include "app/ui/AppDelegate.h"

// Probing, frame extraction and the watched tool runs of a conversion.

ToolRunResult AppDelegate::Run_ffmpeg_And_Read_Output(const QStringList &) { return {}; }

void AppDelegate::Get_Duration(NodeImageInformation &) {}

void AppDelegate::Get_FPS(NodeImageInformation &) {}

QImage AppDelegate::Generate_Thumbnail(const QString &) { return {}; }

ToolRunResult AppDelegate::Run_ffmpeg_And_Wait(const QStringList &, std::uint64_t) { return {}; }

void AppDelegate::outData(const QByteArray &) {}

void AppDelegate::errData(const QByteArray &) {}

void AppDelegate::terminatedHandler() {}
