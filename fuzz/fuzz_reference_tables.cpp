// A farm's nutrient table and flag table, as a restore or a conversion may
// bring them in from outside. The input holds both: two bytes (little endian)
// giving the length of the nutrient table, the nutrient table, then the flag
// table; the farm's matrix and animal types are ours (fuzz_farm.h). The nutrient editor's
// rows are loaded, changed (a nutrient added, one deleted, one moved) and saved
// with the matrix rebuild; the animal-type list takes a type in and out and is
// saved; the flags editor loads and saves.
#include "fuzz_farm.h"
#include "maintenance/animal_types.h"
#include "maintenance/nutrient_definitions.h"
#include "platform/table/dbf_table.h"
#include "shared_tables/reference_tables.h"

using namespace zeva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  fuzz::FreshSession fresh;
  const std::filesystem::path farm = folder_set().FARMFOLDER;
  const std::size_t nutrients_size = std::min<std::size_t>(size - 2, data[0] | data[1] << 8);
  const std::string_view in = fuzz::bytes(data + 2, size - 2);
  fuzz::put_file("farm/ZVABMDESC.DBF", in.substr(0, nutrients_size));
  fuzz::put_file("farm/ZVAHTBMSPEC.DBF", in.substr(nutrients_size));
  fuzz::put_farm(farm, {kNutrientTable, kFlagTable});

  std::string error;
  Notice failure;
  maint::NutrientList list;
  if (list.load(&failure)) {
    const std::size_t row = list.append();
    list.apply(row, {true, true, "Fuzz", "FZ", "%", "          2"});
    if (list.rows().size() > 3) list.remove(3);
    if (list.choose(list.rows().size() - 1) == maint::RowFault::None) list.move_chosen(list.rows().size() / 2);
    list.save(&error);
  }
  maint::AnimalTypeList types;
  if (types.load(&failure)) {
    types.insert_blank(0);
    types.rename(0, "Ördek");
    types.remove(1);
    types.save(&error);
  }
  maint::FlagEditorData flags;
  if (maint::load_flag_editor(&flags, &failure)) {
    if (!flags.rows.empty()) flags.rows.front().flags[0] = !flags.rows.front().flags[0];
    maint::save_flag_rows(flags.folder, flags.rows, &error);
  }
  return 0;
}
