#pragma once

#include <QByteArray>
#include <QString>

struct AppPaths;

// The forms of the printed reports. The forms installed with the program
// are never written: a form the user edits is kept in the data folder's
// Reports folder, beside the settings, and read before the installed one of
// the same name. Removing the user's copy gives the installed form back.
//
// When the data folder is the program folder (a portable installation),
// the user's forms go into Reports/Personnels/, so that the installed ones
// stay as shipped there too.

// The folder of the user's forms ("" when no data folder is known yet).
QString UserReportFolder(const AppPaths &paths);
// Reports/<name>.html of the program folder.
QString InstalledReportFormPath(const AppPaths &paths, const QString &name);
// The user's copy of the form, whether it exists or not ("" without a data folder).
QString UserReportFormPath(const AppPaths &paths, const QString &name);
// The form a report is prepared with: the user's copy when there is one,
// else the installed form.
QString ReportFormPath(const AppPaths &paths, const QString &name);
bool HasUserReportForm(const AppPaths &paths, const QString &name);
// The report name of a form file: its name without ".html".
QString ReportFormName(const QString &formPath);

// The bytes of a report form, refused (InputLimitError) beyond
// InputLimits::FormBytes and when it is not a regular file.
QByteArray ReadReportFormBytes(const QString &path);
// The text of a form file (UTF-8, or Windows-1252 for a form written
// elsewhere). Throws std::runtime_error with a French message.
QString ReadReportFormText(const QString &path);

// Writes the user's copy (UTF-8), creating the folder when needed; the file
// is written under a temporary name and renamed, so that a failure leaves
// the earlier copy as it was. Returns its path. Throws std::runtime_error
// with a French message.
QString SaveUserReportForm(const AppPaths &paths, const QString &name, const QString &text);
// Removes the user's copy; false when there was none. Throws
// std::runtime_error with a French message when it cannot be removed.
bool RemoveUserReportForm(const AppPaths &paths, const QString &name);
