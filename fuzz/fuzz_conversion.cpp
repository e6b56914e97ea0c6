// Older reference databases and backups brought into a farm by the maintenance
// program's conversion and restore commands, then read as both programs read
// the farm. The input: one byte choosing the command (versions 1.2 restore, 2.5,
// 2.6, 2.7, 2.8), two bytes (little endian) giving the length of the source's
// matrix, the matrix (MATNRC.DBF, MATNRC6.DBF or ZVAREFMAT.DBF), then the
// source's nutrient table (ZQMBMDESC.DBF for 2.6, ZVABMDESC.DBF for the others).
// The source's flag and animal-type tables and the farm are ours. After the
// command (which ciphers a plain matrix), the matrix editor loads the matrix
// and its nutrients, and the formulation program its reference data.
#include "formula/reference_data.h"
#include "fuzz_farm.h"
#include "maintenance/conversion.h"
#include "maintenance/matrix_table.h"

using namespace zeva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  fuzz::FreshSession fresh;
  const auto& commands = maint::conversion_commands();
  const maint::ConversionCommand& command = commands[data[0] % commands.size()];
  const std::size_t matrix_size = std::min<std::size_t>(size - 3, data[1] | data[2] << 8);
  const std::string_view in = fuzz::bytes(data + 3, size - 3);

  const std::filesystem::path farm = folder_set().FARMFOLDER, source = fuzz::scratch() / "eski";
  std::filesystem::create_directories(source);
  fuzz::put_farm(farm);
  fuzz::put_farm(source, {kMatrixTable, kNutrientTable});
  fuzz::put_file("eski/" + std::string(command.file_name), in.substr(0, matrix_size));
  const bool v26 = std::string_view(command.conversion_code) == "OK_26";
  fuzz::put_file(std::string("eski/") + (v26 ? "ZQMBMDESC.DBF" : kNutrientTable), in.substr(matrix_size));

  // The question before a conversion is answered Yes (unanswered it is No, and
  // nothing would run).
  maint::run_conversion_command(command, (source / command.file_name).string(),
                                {{}, {}, {}, [](const Notice&, MsgButtons) { return MsgAnswer::Yes; }});

  Notice failure;
  maint::MatrixData matrix;
  maint::load_matrix(&matrix, &failure);
  std::vector<maint::MatrixNutrient> nutrients;
  maint::read_matrix_nutrients(&nutrients, &failure);
  formula::ReferenceMatrix reference;
  formula::load_reference_matrix(reference);
  formula::NutrientDefinitions definitions;
  formula::load_nutrient_definitions(definitions);
  return 0;
}
