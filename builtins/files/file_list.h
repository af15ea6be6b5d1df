// File lists: specifications separated by the file-list delimiter, a tab or "|", each a plain name or a pattern with
// "*" and "?". The walk hands every file it names to a worker, with its full path, and the worker decides whether the
// walk goes on. The names that a pattern finds are collected before the first worker runs, so that what the workers
// make is never found again.
#pragma once

#include <functional>

#include "base/paths.h"
#include "engine/builtin.h"

namespace tav {

// False ends the walk.
using FileWorker = std::function<bool(const std::wstring& path)>;

enum class Wildcards { Allowed, Refused };
enum class Missing { IsError, IsSkipped };

// The file-list delimiter of the context, a tab or "|".
bool IsFileListDelimiter(const Context& ctx, wchar_t c);

// False when the walk stopped, and at once for a list without any item (then without an error). A plain name is
// handed over whether it exists or not, unless missing ones are skipped; a worker that stops for an existing plain
// name does not end the walk of the other items.
bool ForEachFileInList(Context& ctx, std::wstring_view list, Wildcards wildcards, Missing missing,
                       const FileWorker& worker);

// The walk of a setter: its answer is 1 when every file went well, 0 when one failed or the list was empty.
bool WalkList(Call& call, std::wstring_view list, Missing missing, const FileWorker& one,
              Wildcards wildcards = Wildcards::Allowed);

// The pattern matches every name that the system finds for it ("*.*", ".*"), so found names need no second look.
template <class Char>
bool IsMatchAllPattern(TextView<Char> pattern);

// Whether a found name passes the pattern under the context's match mode: 0 name and extension matched apart, 1 all
// that the system found, 2 the shell's rule.
template <class Char>
bool MatchFilePattern(const Context& ctx, TextView<Char> name, TextView<Char> pattern);

// The form of a path that Windows takes at any length; 1433 when it is too long or cannot be had.
std::optional<std::wstring> UsablePath(Context& ctx, std::wstring_view path, size_t limit = kInlinePath);

}  // namespace tav
