#pragma once

#include <QByteArray>
#include <QString>

// File replacement for the rule-set folder: a file is written beside its
// target under a temporary name and renamed over it, so the core never reads
// half a file.
namespace RuleSetFiles {

// Renames `from` over `to`, replacing any file there.
bool replace(const QString &from, const QString &to);

// Writes `bytes` to `target` + `suffix` (created or truncated, flushed,
// closed) and renames it over `target`. False when a step failed; the
// temporary file is then removed.
bool replaceWith(const QString &target, const QString &suffix, const QByteArray &bytes);

} // namespace RuleSetFiles
