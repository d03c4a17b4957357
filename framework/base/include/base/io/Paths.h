// Path macros, path text operations, starting files through the shell.
#pragma once

#include <string>
#include <vector>

// Paths may begin with one macro ("%app_path%", "%windows%", ...) and may use '/' or '\'.
// Expansion replaces the macro and turns every separator into '\'.
std::u16string expand_path_macros(const std::u16string& path);
std::u16string expand_path(const std::u16string& path);

// Full device path of the running process's program file.
std::u16string module_file_name();
// The shell's path of a special folder; empty when the shell names none.
std::u16string special_folder_path(int csidl);

std::u16string to_lower(const std::u16string& text);
std::u16string to_forward_slashes(const std::u16string& path);
std::u16string strip_trailing_separator(const std::u16string& path);
std::u16string directory_part(const std::u16string& path);
std::u16string file_name_part(const std::u16string& path);
std::u16string extension_part(const std::u16string& path);
std::u16string strip_extension(const std::u16string& path);
std::u16string parent_directory(const std::u16string& path);
std::u16string base_name(const std::u16string& path);
std::u16string join_path(const std::u16string& directory, const std::u16string& name);
std::u16string normalize_path(const std::u16string& path);
bool paths_equal(const std::u16string& a, const std::u16string& b);
// True when `prefix` names the path itself or a folder that holds it.
bool path_has_prefix(const std::u16string& prefix, const std::u16string& path);
// The folder components before the last separator ("/a/b/c.txt" gives "/", "a", "b").
std::vector<std::u16string> split_path(const std::u16string& path);
// The target relative to the folder that holds `base`; empty when they share no root.
std::u16string relative_path(const std::u16string& base, const std::u16string& target);

// Opens a file or starts a program through the shell; both texts may hold path macros.
bool execute_file(const std::u16string& file, const std::u16string& parameters);
