#pragma once

#include "settings/SettingsSchema.h"

#include <QString>
#include <QStringList>

#include <optional>

class NodeImageInformation;

// The effect settings of a record, addressed by their record names
// ("f_Brightness", "b_Vignetting", "f_kuwahara_Radius", "u_Type"), so that
// scripts and command lines can set any of them by name. The fields and
// their kinds come from the settings schema.
struct RecordFieldInfo {
    QString name;
    RecordFieldKind kind;
    QString meaning;
};

// Every settable field, in the record's declared order.
const QList<RecordFieldInfo> &recordFields();
std::optional<RecordFieldInfo> findRecordField(const QString &name);

// Parses `value` for the field `name` and stores it in `record`. Returns an
// empty text on success, else a message saying what is wrong (an unknown
// field, or a value of the wrong kind); the record is then unchanged.
QString setRecordField(NodeImageInformation &record, const QString &name, const QString &value);

// The field's current value as text, in the form setRecordField accepts;
// empty for an unknown name.
QString recordFieldText(const NodeImageInformation &record, const QString &name);

// Words joined the way a sentence offers choices: "a, b, c or d".
QString listedChoices(const QStringList &words);
