#include "common/folder_set.h"

#include "platform/folders.h"
#include "platform/session.h"

namespace zeva {

FolderSet& folder_set() { return session().part<FolderSet>(); }

bool is_single_name(std::string_view name) { return is_single_file_name(name); }

std::filesystem::path farm_folder_for(const std::filesystem::path& data_root, std::string_view farm_code) {
  if (farm_code == kBaseFarm) return data_root;
  if (!is_single_name(farm_code)) return {};
  return data_root / "OPERATIONS" / std::string(farm_code);
}

Notice path_name_refusal(std::string_view name) {
  return {"Hata...",
          "\"" + std::string(name) + "\" dosya adı olarak kullanılamaz!\r\n\r\n"
          "Ad boş olamaz; \"/\", \"\\\" içeremez, \".\" ya da \"..\" olamaz.",
          MsgIcon::Stop};
}

} // namespace zeva
