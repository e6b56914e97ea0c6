#pragma once
// The open farm's reference matrix as the matrix editor reads and writes it:
// always through the field-ciphering server (RMDATAFOPEN), whole, into and out
// of memory. Also the nutrient list the editor shows its columns by.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/array_server.h"
#include "maintenance/group_save.h"
#include "maintenance/tables_read.h"
#include "platform/message_service.h"

namespace zeva::maint {

// A nutrient definition that has a matrix column (a non-empty abbreviation),
// in the order of the nutrient table.
struct MatrixNutrient {
  int KOD = 0;
  std::string NAME;
  std::string ABRRE;  // trimmed
  std::string UNIT;   // trimmed
  int DECIM = 0;
};

// Reads the nutrient definitions with an abbreviation, in table order. False,
// with the opener's notice in *failure, when the nutrient table could not be
// opened.
bool read_matrix_nutrients(std::vector<MatrixNutrient>* out, Notice* failure);

// The matrix field of the nutrient with code `kod`: 5 + its place in the list,
// 0 when the list has no such nutrient. Codes are record numbers from 1: an
// unreadable code (read as 0) names no nutrient. Used where only a code is
// known (the flag table's rows of an animal type).
std::uint32_t nutrient_field(const std::vector<MatrixNutrient>& nutrients, int kod);

// Why the nutrient list cannot be used to find columns by code: a code held by
// more than one nutrient (a restored or imported table) would send one
// nutrient's values into another's column. Empty when every code is unique.
std::string repeated_nutrient_codes(const std::vector<MatrixNutrient>& nutrients);

// Creates FARMFOLDER/ZVAREFMAT.DBF with the five fixed fields and one field
// per nutrient abbreviation (repeats kept) and one record with KOD 1, as a
// change of the farm's folder (common/folder_change.h; one another program
// made meanwhile stays; what a dead program left there is settled first and
// told to `told` once the folder is let go). False with the notice in
// *failure: the nutrient table's opener's, or a "Hata..." one that says which
// step failed or why the change could not begin.
bool create_matrix_table(Notice* failure, const NoticeFn& told = {});

// The whole matrix in memory: its field list and one row of deciphered values
// per record, in record order.
struct MatrixData {
  std::vector<FieldDesc> fields;
  Rows rows;
};

// Reads the matrix through the ciphering opener (false, with its notice of a
// missing or unopenable table in *failure). `opened` runs once the table is
// open, before it is read (the window puts up its wait notice there). The
// table is closed again.
bool load_matrix(MatrixData* out, Notice* failure, const std::function<void()>& opened = {});

// The matrix editor's reading: the nutrient list and the whole matrix, read
// under the farm folder's read lock in one hold (one version of both), `read`
// remembering the farm's reference tables with them (TablesRead::read). False
// with the notice of what failed in *failure.
bool load_matrix_editor(std::vector<MatrixNutrient>* nutrients, MatrixData* data, TablesRead* read, Notice* failure,
                        const std::function<void()>& opened = {});

// Writes the rows over the matrix, whole, through the ciphering server, in the
// layout the matrix was read in (the window's fields; a field the rows lack is
// left blank), as one editor's save (save_over_read: under the farm folder's
// write lock, in a table set, the live matrix held alone meanwhile). A matrix
// that is missing, held by another opener or of another cipher key is not
// written: false with the notice in *failure (*error stays empty then). A
// failed append or write, or more rows than KOD can number, leaves the table
// as it was; *error then says why, as it does when another program's change
// holds the farm's folder past the wait. With `read`, tables that another
// program changed since they were read are saved over only when `overwrite`
// says so, asked with nothing held (false with *error empty after a No), and
// `read` then remembers the tables written; a save over them that cannot leave
// the farm as read plus this change is refused before the question (false,
// *error says why).
// `told` hears what the settling at its beginning finished.
bool save_matrix(const std::vector<FieldDesc>& fields, const Rows& rows, std::string* error, Notice* failure,
                 TablesRead* read = nullptr, const OverwriteTables& overwrite = {}, const NoticeFn& told = {});

} // namespace zeva::maint
