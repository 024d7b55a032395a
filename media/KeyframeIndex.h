#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Where the keyframes of a video's first video stream are, in seconds from
// its start, read from the packets' flags without decoding anything (one
// quick pass of the tool over the file). A decoder that is to reach an exact
// frame starts at the keyframe at or before it.

// The tool's arguments that list the packets of the picture stream
// `videoStream` (the first one when -1), one line each (the "framecrc"
// listing).
QStringList keyframeListingArguments(const QString &videoPath, int videoStream = -1);

// The keyframe times of such a listing, ascending: a packet line whose
// flags field is missing is a keyframe (the listing names only flags other
// than "keyframe alone"). Times are the packets' presentation times in the
// stream's time base ("#tb 0: 1/15360"), counted from the earliest one.
std::vector<double> parseKeyframeTimes(const QString &listing);

// Runs the listing; empty when the tool could not read the file.
std::vector<double> keyframeTimes(const QString &ffmpegPath, const QString &videoPath);

// The last keyframe at or before `seconds` (the first when there is none
// before it); 0 for an empty list.
double keyframeAtOrBefore(const std::vector<double> &keyframes, double seconds);
