#include "installer/core/media_path.h"

namespace velmora::installer {

std::wstring FolderOf(std::wstring_view modulePath) {
  const size_t cut = modulePath.find_last_of(L"\\/");
  if (cut == std::wstring_view::npos) return std::wstring();
  std::wstring folder(modulePath.substr(0, cut + 1));
  if (folder.back() == L'/') folder.back() = L'\\';
  return folder;
}

std::wstring InFolder(std::wstring_view folder, std::wstring_view relative) {
  std::wstring path(folder);
  path += relative;
  for (size_t i = folder.size(); i < path.size(); ++i)
    if (path[i] == L'/') path[i] = L'\\';
  return path;
}

}  // namespace velmora::installer
