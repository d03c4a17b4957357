// The launcher lists the costs are measured on, written into a device as launch.ini with the
// files their items name.
//
// The users' list, as a user builds it with the add-items form, holds 60 % Start-menu
// shortcuts, 30 % documents, 5 % settings applets and 5 % gauges, repeating twenty items whose
// first ten hold one applet of each kind: ten items hold a gauge and a settings applet, a
// hundred one of each gauge. The shortcuts are first the device's own (those under
// \Windows\Start Menu\Programs), then as many more as the list needs, each a file of its own
// pointing at a program of the device, some in subfolders as installers leave them; the
// documents are files of their own in \My Documents and its usual subfolders (letters, notes,
// photos, reports, songs, of the types the device opens). Gauges and settings applets take the
// ids in turn, so a long list holds each many times.
// The plain list, the one measured before: two gauges, then documents and Halvane.exe by turns.
// The shortcuts and documents: the users' list without its settings applets and gauges, the
// shortcuts and documents two to one as there, for the cost each of them adds.
#pragma once

#include <string>

inline constexpr char kUsersListSummary[] =
    "lists as users have them: 60 % Start-menu shortcuts, 30 % documents, 5 % settings applets, 5 % gauges";
inline constexpr char kPlainListSummary[] = "two gauges, then documents and Halvane.exe by turns";
inline constexpr char kShortcutsAndDocumentsSummary[] =
    "Start-menu shortcuts and documents two to one, the users' list without its applets and gauges";

enum class ListKind { kUsers, kPlain, kShortcutsAndDocuments };

// Writes the list of `count` items of the kind as the launch.ini of the device whose folder is
// `root`, with the shortcuts and documents it names; `background` is the device path of the
// Today item's background picture, empty for none. False, with `error` saying what, when a file
// cannot be written.
bool write_list(const std::string& root, ListKind kind, int count, const std::string& background, std::string& error);

// Writes a file of the device whose folder is `root`, making its folders; false, with `error`
// saying what, when it cannot.
bool write_device_file(const std::string& root, const std::string& device_path, const std::string& bytes,
                       std::string& error);

// The host path of a device path ("\My Documents\x.txt") in the device whose folder is `root`.
std::string host_path(const std::string& root, const std::string& device_path);
