#pragma once

#include <QString>
#include <QStringList>

// Which files the open panel offers as videos.

// The extensions Open has always offered, in their order.
const QStringList &acceptedVideoExtensions();

// Further containers the media tool reads that cameras, phones and the web
// commonly produce.
const QStringList &commonVideoExtensions();

// The open panel's filters: "Videos (*.wmv *.mov …)" with every extension
// above in lower case, then "All files (*)". The panel matches a pattern in
// any letter case, so "CLIP.MOV" is listed as a video too. Open itself takes
// any file the user picks: only the media tool decides what it can read.
QStringList openPanelFilters();
