// Writes the seed corpora of the fuzz targets: small files made by our own
// writers, the damaged files of tests/fixtures/hardening, and a few inputs of
// other writers' shapes. Run after a format changes:
//   build-fuzz/make_seeds <repository root>
#include <fstream>
#include <iostream>

#include "common/folder_set.h"
#include "common/text_numbers.h"
#include "formula/data_file.h"
#include "formula/set_file.h"
#include "formula/text_util.h"
#include "platform/change_record.h"
#include "fuzz_farm.h"
#include "reports/ui/rtf_text.h"
#include "shared_tables/reference_tables.h"

using namespace zeva;
namespace fs = std::filesystem;

namespace {

fs::path root, corpus;

void put(const std::string& target, const std::string& name, const std::string& bytes) {
  fs::create_directories(corpus / target);
  std::ofstream(corpus / target / name, std::ios::binary) << bytes;
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void copy_in(const std::string& target, const fs::path& from) { put(target, from.filename().string(), read(from)); }

// A table's bytes with the header's record count replaced.
std::string with_count(std::string table, std::uint32_t count) {
  for (int i = 0; i < 4; ++i) table[std::size_t(4 + i)] = char((count >> (8 * i)) & 0xFF);
  return table;
}

// A table's bytes with one field of record `recno` holding `raw`.
std::string with_field(const fs::path& table, std::uint32_t recno, const char* field, const std::string& raw) {
  const fs::path copy = fuzz::scratch() / ("KOPYA" + table.extension().string());
  fs::copy_file(table, copy, fs::copy_options::overwrite_existing);
  {
    DbfTable t;
    t.open(copy);
    t.go_to(recno);
    t.put_raw(field, raw);
  }
  return read(copy);
}

// The cdx target's input: the table's length in two bytes, the table, the index.
void put_pair(const std::string& name, const fs::path& dbf, const fs::path& cdx) {
  const std::string t = read(dbf), i = read(cdx);
  put("cdx", name, std::string{char(t.size() & 0xFF), char(t.size() >> 8)} + t + i);
}

void tables() {
  const fs::path dir = fuzz::scratch();
  const fs::path hardening = root / "tests" / "fixtures" / "hardening";
  // Every field type we write, a long text field, a deleted record.
  const fs::path all = dir / "ALL.DBF";
  DbfTable::create(all, {{"AD", 'C', 12, 0}, {"UZUN", 'C', 300, 0}, {"SAYI", 'N', 8, 2}, {"VAR", 'L', 1, 0},
                         {"GUN", 'D', 8, 0}});
  {
    DbfTable t;
    t.open(all);
    for (int i = 1; i <= 3; ++i) {
      t.append();
      t.put_text("AD", "Kayıt " + std::to_string(i));
      t.put_text("UZUN", std::string(size_t(100 * i), 'x'));
      t.put_number("SAYI", i * 12.25);
      t.put_logical("VAR", i % 2);
      t.put_date("GUN", TableDate{2024, i, 28});
    }
    t.go_to(2);
    t.delete_record();
  }
  copy_in("dbf", all);
  // Records past the header's count (a document refuses them).
  put("dbf", "UNCOUNTED.DBF", with_count(read(all), 1));
  const fs::path empty = dir / "EMPTY.DBF";
  DbfTable::create(empty, {{"X", 'C', 1, 0}});
  copy_in("dbf", empty);
  for (const char* f : {"STRKEY.DBF", "LEAFBITS.DBF", "SHORTINT.DBF", "SHORTINT.QXD", "BIGCODE.QXD", "BIGDECIM.DBF"})
    copy_in("dbf", hardening / f);

  // An index of every key kind, over enough records for interior pages.
  const fs::path keyed = dir / "KEYED.DBF", keyed_cdx = dir / "KEYED.CDX";
  DbfTable::create(keyed, {{"KOD", 'C', 6, 0}, {"MIK", 'N', 5, 1}, {"GUN", 'D', 8, 0}});
  {
    DbfTable t;
    t.open(keyed);
    for (int i = 0; i < 150; ++i) {
      t.append();
      t.put_text("KOD", std::string(1, char('a' + i % 26)) + "ı" + std::to_string(i));
      t.put_number("MIK", (i * 37 % 101) - 50.5);
      t.put_date("GUN", TableDate{2000 + i % 20, 1 + i % 12, 1 + i % 28});
    }
    t.create_order(keyed_cdx, "UPPER(KOD)", false, "KOD");
    t.create_order(keyed_cdx, "MIK", false, "MIK");
    t.create_order(keyed_cdx, "GUN", true, "GUN");
    t.create_order(keyed_cdx, "DTOS(GUN) + KOD", false, "GUNKOD");
    t.create_order(keyed_cdx, "STR(MIK, 7, 1)", false, "MIKSTR");
  }
  put_pair("keyed", keyed, keyed_cdx);
  put_pair("strkey", hardening / "STRKEY.DBF", hardening / "STRKEY.CDX");
  put_pair("leafbits", hardening / "LEAFBITS.DBF", hardening / "LEAFBITS.CDX");
}

formula::Row ingredient(int code, const std::string& name, double price, const std::string& hi) {
  formula::Row r = formula::blank_ingredient_row();
  formula::set_row_code(r, code);
  r[formula::YMNAME] = formula::pad_right(name, 30);
  r[formula::YMPRICE] = format_number(price, 11, 3);
  if (!hi.empty()) r[formula::YMULIMIT] = std::string(11 - hi.size(), ' ') + hi;
  return r;
}

formula::Row nutrient(int code, const std::string& name, const std::string& lo, const std::string& hi) {
  formula::Row r = formula::blank_constraint_row();
  formula::set_row_code(r, code);
  r[formula::BMNAME] = formula::pad_right(name, 25);
  r[formula::BMUNIT] = formula::pad_right("%", 11);
  if (!lo.empty()) r[formula::BMLLIMIT] = std::string(11 - lo.size(), ' ') + lo;
  if (!hi.empty()) r[formula::BMULIMIT] = std::string(11 - hi.size(), ' ') + hi;
  return r;
}

// The reference_tables target's input: the nutrient table's length in two
// bytes, the nutrient table, the flag table.
void reference_tables() {
  const fs::path dir = fuzz::scratch();
  struct Nutrient {
    const char *name, *abbreviation, *unit;
    int decimals;
  };
  const Nutrient nutrients[] = {{"Ağırlık", "AGIRLIK", "Kg/Kg", 4}, {"Kuru Madde", "KM", "%", 2},
                                {"Ham Protein", "HP", "%", 2},      {"", "", "", 0},
                                {"Kalsiyum", "CA", "%", 2},         {"Lizin", "LIZ", "%", 3}};
  auto write = [&](const std::string& name, int abrre_width, bool with_flags, int flag_rows) {
    const fs::path bm = dir / "BM.DBF", flags = dir / "FLAGS.DBF";
    replace_table_file(bm, TableStart::Empty, nutrient_structure(abrre_width), [&](DbfTable& t) {
      int k = 0;
      for (const Nutrient& n : nutrients)
        if (!t.append() || !t.put_number("KOD", ++k) || !t.put_text("NAME", n.name) ||
            !t.put_text("ABRRE", n.abbreviation) || !t.put_text("UNIT", n.unit) || !t.put_number("DECIM", n.decimals))
          return false;
      return true;
    });
    const TableStructure layout = with_flags ? flag_structure(12) : TableStructure{{"KOD", 'N', 3, 0}};
    replace_table_file(flags, TableStart::Empty, layout, [&](DbfTable& t) {
      for (int i = 0; i < flag_rows; ++i) {
        if (!t.append() || !t.put_number("KOD", i + 1)) return false;
        if (with_flags && (!t.put_text("ABRRE", nutrients[i % 6].abbreviation) || !t.put_logical("1", true) ||
                           !t.put_logical(std::to_string(i + 2), true)))
          return false;
      }
      return true;
    });
    const std::string b = read(bm);
    put("reference_tables", name, std::string{char(b.size() & 0xFF), char(b.size() >> 8)} + b + read(flags));
  };
  write("farm", 15, true, 6);
  write("converted_farm_fewer_flags", 12, true, 3);
  write("empty_flag_table", 15, true, 0);
  write("flag_table_without_fields", 15, false, 2);
}

// The conversion target's input: the command's number, the source matrix's
// length in two bytes, the matrix, the source's nutrient table.
void conversions() {
  const fs::path dir = fuzz::scratch();
  // The commands in the order of maint::conversion_commands().
  enum Command : char { OK_12, OK_25, OK_26, OK_27, OK_28 };
  auto put_source = [](const std::string& name, Command command, const std::string& matrix,
                       const std::string& nutrients) {
    put("conversion", name,
        std::string{command, char(matrix.size() & 0xFF), char(matrix.size() >> 8)} + matrix + nutrients);
  };
  const auto& farm = fuzz::farm_tables();
  put_source("restore_12", OK_12, farm.at(kMatrixTable), farm.at(kNutrientTable));
  put_source("version_28", OK_28, farm.at(kMatrixTable), farm.at(kNutrientTable));
  put_source("restore_bigdecim", OK_12, farm.at(kMatrixTable),
             read(root / "tests" / "fixtures" / "hardening" / "BIGDECIM.DBF"));

  // Version 2.7: a plain matrix of the same layout, ciphered after the copy.
  const fs::path plain = dir / "PLAIN.DBF";
  replace_table_file(plain, TableStart::Empty, matrix_structure({"AGIRLIK", "KM", "HP"}, RepeatedAbbreviation::Keep),
                     [](DbfTable& t) {
                       return t.append() && t.put_number("KOD", 1) && t.put_text("YM_ADI", "Mısır") &&
                              t.put_raw("FIATI", "     12.500") && t.put_raw("KM", "    88.0000") &&
                              t.put_raw("HP", "     8.5000") && t.append() && t.put_number("KOD", 2) &&
                              t.put_text("YM_ADI", "Soya Küspesi") && t.put_raw("HP", "    44.0000");
                     });
  put_source("version_27", OK_27, read(plain), farm.at(kNutrientTable));

  // Version 2.5: the nutrients are the fields after the fourth, the first
  // record (BIRIM) holds their units; a numeric nutrient field among them.
  const fs::path v25 = dir / "MATNRC.DBF";
  replace_table_file(v25, TableStart::Empty,
                     {{"KOD", 'N', 3, 0}, {"YM_ADI", 'C', 30, 0}, {"FIATI", 'C', 11, 0}, {"STOKDA", 'L', 1, 0},
                      {"KM", 'C', 11, 0}, {"HP", 'N', 8, 2}, {"CA", 'C', 11, 0}},
                     [](DbfTable& t) {
                       return t.append() && t.put_text("YM_ADI", "BIRIM") && t.put_text("KM", "%") &&
                              t.put_text("CA", "g/kg") && t.append() && t.put_number("KOD", 7) &&
                              t.put_text("YM_ADI", "Mısır") && t.put_text("FIATI", "4.500") &&
                              t.put_text("KM", "88.0000") && t.put_number("HP", 8.5) && t.put_text("CA", "0.0200");
                     });
  put_source("version_25", OK_25, read(v25), "");

  // Version 2.6: the matrix and its own nutrient table, without the weight.
  const fs::path v26 = dir / "MATNRC6.DBF", v26bm = dir / "ZQMBMDESC.DBF";
  replace_table_file(v26, TableStart::Empty, matrix_structure({"KM", "HP"}, RepeatedAbbreviation::Keep),
                     [](DbfTable& t) {
                       return t.append() && t.put_number("KOD", 1) && t.put_text("YM_ADI", "Arpa") &&
                              t.put_raw("KM", "    89.0000") && t.put_raw("HP", "    11.5000");
                     });
  replace_table_file(v26bm, TableStart::Empty, nutrient_structure(12), [](DbfTable& t) {
    return t.append() && t.put_number("KOD", 1) && t.put_text("NAME", "Kuru Madde") && t.put_text("ABRRE", "KM") &&
           t.put_text("UNIT", "%") && t.put_number("DECIM", 2) && t.append() && t.put_number("KOD", 2) &&
           t.put_text("NAME", "Ham Protein") && t.put_text("ABRRE", "HP") && t.put_text("UNIT", "%") &&
           t.put_number("DECIM", 2);
  });
  put_source("version_26", OK_26, read(v26), read(v26bm));
}

// The updater target's input: 0 and a folder listing, or 1 and a ZVAFTP.INI.
void updater_inputs() {
  put("updater", "mlsd.txt",
      std::string(1, '\0') +
          "type=cdir;modify=20240301101500;perm=el; .\r\ntype=pdir;modify=20240101000000; ..\r\n"
          "type=file;size=48213504;modify=20240314093011.250;perm=r; ZVA_Tuvo12-setup.exe\r\n"
          "type=dir;modify=20231105120000; eski sürümler\r\nType=File;Size=12;UNIX.mode=0644; not.txt\r\n");
  put("updater", "unix_list.txt",
      std::string(1, '\0') +
          "total 47096\r\ndrwxr-xr-x   2 zeva zeva     4096 Nov  5  2023 eski\r\n"
          "-rw-r--r--   1 zeva zeva 48213504 Mar 14 09:30 ZVA_Tuvo12-setup.exe\r\n"
          "lrwxrwxrwx   1 zeva zeva        7 Dec 31 23:59 son -> ZVA_Tuvo12-setup.exe\r\n");
  put("updater", "dos_list.txt",
      std::string(1, '\0') +
          "03-14-24  09:30AM             48213504 ZVA_Tuvo12-setup.exe\r\n11-05-23  12:00PM       <DIR>          eski\r\n");
  put("updater", "index.html",
      std::string(1, '\0') +
          "<html><body><h1>Index of /public_html</h1><pre><a href=\"?C=N;O=D\">Name</a>\n"
          "<a href=\"../\">Parent Directory</a>\n<a href=\"ZVA_Tuvo12-setup.exe\">ZVA_Tuvo12-setup.exe</a> 14-Mar-2024\n"
          "<a href='eski%20s%C3%BCr%C3%BCmler/'>eski</a>\n<A HREF=\"http://x.example/a\">dış</A>\n"
          "<a href=\"a/b\">iki</a><a href=\"ZVA_Tuvo12-setup.exe\">tekrar</a></pre></body></html>\n");
  put("updater", "zvaftp.ini",
      std::string(1, '\1') +
          "[FTP]\r\nUSER=zevaguncel\r\nPASSWORD=\"'x y'\"\r\nDIRECTORY=public_html\r\nSERVER=ftp.korvane.example\r\n"
          "PROXY=http://vekil:3128\r\nUSEHTTP= +1.5e\r\n");
}

void formulas() {
  const fs::path dir = fuzz::scratch();
  formula::Formula f;
  const formula::Row ings[] = {ingredient(1, "Mısır", 5.5, "60.000"), ingredient(2, "Soya Küspesi", 9.25, ""),
                               ingredient(3, "Buğday", 4.75, "")};
  const formula::Row rows[] = {nutrient(1, "AGIRLIK", "100.0000", "100.0000"), nutrient(2, "KM", "88.0000", ""),
                               nutrient(3, "HP", "18.0000", "22.0000")};
  for (const auto& r : ings) f.add_ingredient(r, true);
  for (std::size_t j = 0; j < std::size(rows); ++j) {
    formula::Row m;
    for (int i = 0; i < 3; ++i) m.push_back(format_number(j == 0 ? 1 : 80.0 + 10 * j + i, 11, 4));
    f.insert_constraint(f.constraint_count(), rows[j], m);
  }
  f.AFDEFPARMS = formula::default_parameters();
  f.mark_changed(formula::Formula::kAllParts);
  const fs::path qxd = dir / "BESI.QXD";
  formula::save_formula_file(qxd, f, false);
  copy_in("qxd", qxd);
  const fs::path hardening = root / "tests" / "fixtures" / "hardening";
  copy_in("qxd", hardening / "BIGCODE.QXD");
  copy_in("qxd", hardening / "SHORTINT.QXD");
  // Refused when read: counts that disagree with the records, control
  // characters in a name, a unit and the parameters, a code of letters.
  put("qxd", "COUNT0.QXD", with_count(read(qxd), 0));
  put("qxd", "COUNTLOW.QXD", with_count(read(qxd), 4));
  put("qxd", "BELNAME.QXD", with_field(qxd, 1, "YMADI", "M\xFDs\x07\xFDr"));
  put("qxd", "ESCNAME.QXD", with_field(qxd, 3, "BMADI", "\x1B[31mHP\x1B[0m"));
  put("qxd", "CRLFUNIT.QXD", with_field(qxd, 2, "BMBIRIM", "%\r\n"));
  put("qxd", "NULPARAM.QXD", with_field(qxd, 5, "YMBMAT", std::string("K,1000.00,Kr\xFE,Kg,") + '\0' + ",,,,"));
  put("qxd", "TEXTCODE.QXD", with_field(qxd, 2, "YMKOD", "A@\x07"));

  const fs::path qen = dir / "SET.QEN";
  formula::CREATE_MB_DATAFILE(qen);
  formula::mbset().take_rows({{"A", "10.00", "BESI.QXD"}, {"B_1", "5.50", "YOK.QXD"}, {"C", "1", "../BESI.QXD"}});
  formula::mbset().CMBSETTANIM = "Kış Seti";
  DbfTable t;
  t.open(qen);
  formula::DOSAVE(formula::mbset(), t);
  t.close();
  copy_in("qen", qen);
  put("qen", "COUNT0.QEN", with_count(read(qen), 0));
  put("qen", "BELCODE.QEN", with_field(qen, 2, "KNAME", "B\x07"));
}

void texts() {
  put("ini", "settings.ini", "[QENSetings]\nQENpath=/home/ayşe/zeva\nQENrmdo=1\nQENScrPos=10 20 800 600\n");
  put("ini", "damaged.ini", std::string("[QENSetings]\nQENpath=/opt/z\xFD") + '\0' + "\x1B\nbozuk satır\n");
  put("ini", "profile.ini",
      "\xEF\xBB\xBF; yorum\r\n[Genel]\r\nQENpath = \"/opt/zeva\" \r\nSayi=-42\r\nAcik=yes\r\n\r\n[genel]\r\nx=y\r\n"
      "[QENSetings]\nQENrmdo=dword:00000001\n@=varsayılan\n");

  rtf::Document doc;
  rtf::Paragraph p;
  p.align = rtf::Align::Center;
  p.left_indent = 720;
  rtf::Run a;
  a.text = "Başlık €\t";
  a.bold = true;
  rtf::Run b;
  b.text = "düz {metin} \\ 𝄞";
  b.font = "Arial";
  b.half_points = 24;
  b.italic = b.underline = true;
  p.runs = {a, b};
  doc.paragraphs = {p, p};
  put("rtf", "ours.rtf", rtf::write(doc));
  put("rtf", "cut.rtf", "{\\rtf1 {\\fonttbl");
  put("rtf", "wordpad.rtf",
      "{\\rtf1\\ansi\\ansicpg1254\\deff0\\nouicompat{\\fonttbl{\\f0\\fnil\\fcharset162 Courier New;}"
      "{\\f1\\fswiss Arial;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
      "{\\*\\generator Riched20 10.0;}\\viewkind4\\uc1 \r\n"
      "\\pard\\qc\\f1\\fs24\\b Ba\\'fel\\'fdk\\b0\\par\r\n"
      "\\pard\\li720\\f0\\fs20 \\u8364?\\~100 \\i kg\\i0\\line ikinci\\uc2\\u-10179??\\u-8130??\\par\r\n"
      "{\\pict\\pngblip 89504e47}son sat\\'fdr}");

  put("report_text", "utf8.txt", read(root / "tests" / "fixtures" / "reports" / "small_summary.txt"));
  put("report_text", "cp1254_crlf.txt", "Yem ad\xFD\r\n\xDE" "eker pancar\xFD k\xFCspesi\r\nson\rsat\xFDr\r\n");
  put("report_text", "mixed.txt", "Ayşe\n\xFD\xFE\xF0 \xC3\x28 \xE2\x82\xAC \xF0\x9F\x98\x80\n");

  const char* filters[] = {
      "KOD > 6 .AND. KOD < 8", "ALLTRIM(AD) == \"SOYA\" .OR. 'OY' $ AD", ".NOT. STK .AND. -KOD < 0",
      "SUBSTR(LTRIM(AD), 1, 1) == 'S' .AND. LEN(NOT) = 5", "TARIH - TARIH = 0 .AND. TARIH + 30 > TARIH",
      "VAL(' 12.50') = FIYAT / 1", "(((KOD + 3) * 2 = 20))", "EMPTY(AD) .OR. UPPER('soya') $ AD",
      "LEFT(AD, 2) + RIGHT(AD, 1) = 'x' .OR. !STK"};
  int n = 0;
  for (const char* f : filters) put("filter", "f" + std::to_string(++n) + ".txt", f);
  // The shapes that once overflowed the stack, at a size the fuzzer keeps.
  auto repeat = [](const std::string& s, int times) {
    std::string r;
    while (times-- > 0) r += s;
    return r;
  };
  put("filter", "deep_parentheses.txt", repeat("(", 300) + "KOD = 7" + repeat(")", 300));
  put("filter", "not_chain.txt", repeat(".NOT. ", 600) + "STK");
  put("filter", "sign_chain.txt", repeat("-", 1000) + "KOD < 0");
  put("rtf", "deep_groups.rtf", "{\\rtf1 " + repeat("{", 1100) + "x" + repeat("}", 1100) + "}");

  copy_in("font_widths", root / "data" / "PDF_Data" / "helvetica.ftb");
  copy_in("font_widths", root / "data" / "PDF_Data" / "courier.ftb");
}

// A PNG of the given colour type; the writer copies IDAT as it is and checks
// no CRC, so the chunks carry zero CRCs and a stored zlib stream.
std::string png(int colour_type, bool palette, bool transparency) {
  auto be32 = [](std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    return be32(std::uint32_t(data.size())) + type + data + be32(0);
  };
  std::string s("\x89PNG\r\n\x1a\n", 8);
  s += chunk("IHDR", be32(4) + be32(2) + std::string{8, char(colour_type), 0, 0, 0});
  if (palette) s += chunk("PLTE", std::string("\xff\x00\x00\x00\xff\x00", 6));
  if (transparency) s += chunk("tRNS", colour_type == 3 ? std::string("\xff\x00", 2) : std::string(6, '\x01'));
  s += chunk("tEXt", std::string("Comment\0zeva", 12));
  s += chunk("IDAT", std::string("\x78\x01\x01\x0a\x00\xf5\xff", 7) + std::string(10, '\0') + be32(0));
  s += chunk("IEND", "");
  return s;
}

void images() {
  copy_in("pdf_image", root / "tests" / "fixtures" / "pdf" / "rgb16x8.jpg");
  put("pdf_image", "gray.png", png(0, false, true));
  put("pdf_image", "rgb.png", png(2, false, true));
  put("pdf_image", "indexed.png", png(3, true, true));
}

// The intent target's inputs: a byte of flags and a byte of more flags (see
// fuzz_intent.cpp), then the record.
void intents() {
  auto seed = [](const std::string& name, int flags, int more, const std::string& text) {
    put("intent", name, std::string{char(flags), char(more)} + text);
  };
  // The first layout: finished forward, rolled back (the new copy's size does
  // not match), a dropped file, a new file without an old one, one that names
  // its kind, a set of two folders finished forward and rolled back, and a
  // record under the first layout's name.
  const std::string head = "zeva-set 1\n";
  seed("forward", 0x01, 0, head + "put\tA.DBF\t.A.DBF.~zvAbC123\t@S\t5\t.~A.DBF.7.old\t@A\n");
  seed("back", 0x01, 0, head + "put\tA.DBF\t.A.DBF.~zvAbC123\t@S\t9\t.~A.DBF.7.old\t@A\n");
  seed("drop", 0x01, 0,
       head + "put\tA.DBF\t.A.DBF.~zvAbC123\t@S\t5\t.~A.DBF.7.old\t@K\ndrop\tB.DBF\t.~B.DBF.7.old\t@B\n");
  seed("new_file", 0x01, 0, head + "put\tC.DBF\t.C.DBF.~zvAbC123\t@S\t5\t-\t0\n");
  seed("kind", 0x01, 0, head + "kind\trestore\nput\tA.DBF\t.A.DBF.~zvAbC123\t@S\t5\t.~A.DBF.7.old\t@A\n");
  const std::string two = head + "kind\tset_save\nfolder\t@D\nput\tA.DBF\t.A.DBF.~zvAbC123\t@S\t5\t.~A.DBF.7.old\t@A\n" +
                          "folder\t@E\nput\tS.QEN\t.S.QEN.~zvAbC123\t@T\t";
  seed("two_folders", 0x09, 0, two + "5\t.~S.QEN.7.old\t@Q\n");
  seed("two_folders_back", 0x09, 0, two + "9\t.~S.QEN.7.old\t@Q\n");
  seed("pid_name", 0x81, 0, head + "put\tA.DBF\t.A.DBF.~zvAbC123\t@S\t5\t.~A.DBF.7.old\t@A\n");

  // The second layout: second names of its own, no sizes, decided by the
  // marker (A.DBF). A.DBF's new bytes are either its new file's (the change
  // stopped before its first put) or its own (put already, its old bytes in
  // its old file, flag 16 off).
  const std::string id2 = "zeva-set 2\nid\t@ID\n";
  const std::string a_before = "put\t0\tA.DBF\t.~A.DBF.1000001.new\t@HN\t.~A.DBF.1000002.old\t@HA\n";
  const std::string a_after = "put\t0\tA.DBF\t.~A.DBF.1000001.new\t@HA\t.~A.DBF.1000002.old\t@HO\n";
  seed("set2_back", 0x11, 0, id2 + "kind\tbackup\n" + a_before + "@END\n");
  seed("set2_forward_drops", 0x11, 0,
       id2 + "kind\trestore\nput\t0\tA.DBF\t.~A.DBF.1000001.new\t@HA\t.~A.DBF.1000002.old\t@HN\n" +
           "put\t0\tC.DBF\t.~C.DBF.1000001.new\t@HC\t-\t-\n" + "drop\t0\tB.DBF\t.~B.DBF.1000002.old\t@HB\n@END\n");
  const std::string kind2 = "kind\tset_save\n", named = "folder\t@D\nfolder\t@E\n";
  const std::string s2_forward = "put\t1\tS.QEN\t.~S.QEN.1000001.new\t@HT\t.~S.QEN.1000002.old\t@HQ\n";
  const std::string s2_back = "put\t1\tS.QEN\t.~S.QEN.1000001.new\t@HQ\t.~S.QEN.1000002.old\t@HL\n";
  auto pair2 = [&](const std::string& entries, const std::string& main_tail) {
    return id2 + kind2 + named + entries + main_tail + "@END\n@PART\n" + id2 + kind2 + "part\t1\n" + named + entries +
           "@END\n";
  };
  seed("set2_two_folders", 0x03, 0, pair2(a_after + s2_forward, ""));
  seed("set2_two_folders_back", 0x03, 0, pair2(a_before + s2_back, ""));
  seed("set2_waiting", 0x23, 0, pair2(a_after + s2_forward, ""));
  seed("set2_decided", 0x03, 0, pair2(a_after + s2_forward, "decision\tforward\nsettled\t1\n"));
  seed("set2_part_alone", 0x02, 0, pair2(a_after + s2_forward, ""));

  // Today's layout: the state (@ST, from the second byte: 0 pending, 1
  // forward, 2 back), sizes, second names from the id. One folder: A.DBF's
  // new file waits beside it, C.DBF is new, B.DBF goes.
  const std::string id3 = "zeva-set 3\nid\t@ID\n";
  const std::string one = id3 + "kind\trestore\nstate\t@ST\nput\t0\tA.DBF\t@HN\t5\t@HA\t5\n" +
                          "put\t0\tC.DBF\t@HC\t5\t-\t-\ndrop\t0\tB.DBF\t@HB\t5\n@END\n";
  seed("pending", 0x01, 0, one);
  seed("forward_new_and_drop", 0x01, 1, one);
  seed("forward_without_links", 0x01, 1 | 4, one);
  seed("back", 0x01, 2, one);
  // A.DBF put already: its old bytes in its old file (no hard link), going back.
  seed("back_after_put", 0x01, 2, id3 + "state\t@ST\nput\t0\tA.DBF\t@HA\t5\t@HO\t5\n@END\n");
  // Z.DBF named at its size (it may be read) and at another one (it is not).
  seed("z_its_size", 0x01, 1, id3 + "state\t@ST\nput\t0\tZ.DBF\t@HN\t5\t@HZ\t15\n@END\n");
  seed("z_another_size", 0x01, 1, id3 + "state\t@ST\nput\t0\tZ.DBF\t@HN\t5\t@HZ\t5\n@END\n");
  // Two folders: the main record and the part.
  const std::string kind3 = "kind\tset_save\n";
  auto pair3 = [&](const std::string& entries) {
    return id3 + kind3 + "state\t@ST\n" + named + entries + "@END\n@PART\n" + id3 + kind3 + "part\t1\n" + named +
           entries + "@END\n";
  };
  const std::string a3 = "put\t0\tA.DBF\t@HN\t5\t@HA\t5\n", s3 = "put\t1\tS.QEN\t@HT\t5\t@HQ\t5\n";
  seed("two_pending", 0x03, 0, pair3(a3 + s3));
  seed("two_forward", 0x03, 1, pair3(a3 + s3));
  seed("two_back_after_put", 0x03, 2, pair3(a3 + "put\t1\tS.QEN\t@HQ\t5\t@HL\t5\n"));
  seed("two_second_first", 0x03, 1 | 8, pair3(a3 + s3));
  // The second folder away while the first is settled; and the asking stopped.
  seed("two_waiting", 0x23, 1, pair3(a3 + s3));
  seed("two_waiting_quiet", 0x63, 1, pair3(a3 + s3));
  // The main record cut short beside a whole part; a part without its record.
  seed("two_cut_main", 0x03, 1,
       id3 + kind3 + "state\t@ST\n" + named + a3 + "@PART\n" + id3 + kind3 + "part\t1\n" + named + a3 + s3 + "@END\n");
  seed("two_part_alone", 0x02, 1, pair3(a3 + s3));
  // A record in the second folder that names the first as its other folder,
  // beside a part in the first.
  const std::string swapped = "folder\t@E\nfolder\t@D\n", s0 = "put\t0\tS.QEN\t@HT\t5\t@HQ\t5\n",
                    a1 = "put\t1\tA.DBF\t@HN\t5\t@HA\t5\n";
  seed("two_swapped", 0x0c, 1,
       id3 + kind3 + "state\t@ST\n" + swapped + s0 + a1 + "@END\n@PART\n" + id3 + kind3 + "part\t1\n" + swapped + s0 +
           a1 + "@END\n");

  // Today's layout: one folder's change, and the set file of the second folder
  // it delivers from the bytes it holds (S.QEN's new bytes, @XT). The second
  // byte: the state (0-3), no hard links (4), the second folder first (8), the
  // set file opened (16: the second folder's, 32: a copy holding its old bytes,
  // 48: a copy holding others), the home moved (64), the second folder empty (128).
  const std::string id4 = "zeva-set 4\nid\t@ID\nkind\tset_save\nstate\t@ST\n";
  const std::string a4 = "put\tA.DBF\t@HN\t5\t@HA\t5\n", drop4 = "drop\tB.DBF\t@HB\t5\n";
  auto deliver = [](const std::string& file, const std::string& old, const std::string& tail) {
    return "deliver\t" + file + "\t@HT\t5\t" + old + "\nfrom\t@D\n" + tail + "bytes\t@XT\n";
  };
  const std::string s4 = deliver("@E/S.QEN", "@HQ\t5", "home\t@H\n");
  seed("v4_pending", 0x01, 0, id4 + a4 + s4 + "@END\n");
  seed("v4_forward", 0x01, 1, id4 + a4 + drop4 + s4 + "@END\n");
  seed("v4_back", 0x01, 2, id4 + a4 + s4 + "@END\n");
  seed("v4_forward_without_links", 0x01, 1 | 4, id4 + a4 + s4 + "@END\n");
  seed("v4_set_file_alone", 0x01, 1, id4 + s4 + "@END\n");
  // A.DBF put already, the set file waiting (its folder away; asked no more).
  const std::string placed = "zeva-set 4\nid\t@ID\nkind\tset_save\nstate\tforward\nquiet\nplaced\n";
  seed("v4_placed_quiet", 0x01, 1, placed + "put\tA.DBF\t@HA\t5\t@HO\t5\n" + s4 + "@END\n");
  seed("v4_waiting", 0x21, 1, id4 + a4 + s4 + "@END\n");
  seed("v4_waiting_stop_asking", 0x61, 1, id4 + a4 + s4 + "@END\n");
  // A set file saved there first: into an empty folder only when it is opened there.
  const std::string first = deliver("@E/S.QEN", "-\t-", "home\t@H\n");
  seed("v4_first_save_empty_folder", 0x01, 1 | 128, id4 + a4 + first + "@END\n");
  seed("v4_first_save_opened", 0x01, 1 | 128 | 16, id4 + a4 + first + "@END\n");
  // Into a folder that holds what it held (@FS), or a stand-in holding others.
  seed("v4_first_save_beside", 0x01, 1, id4 + a4 + deliver("@E/N.QEN", "-\t-", "home\t@H\nbeside\t@FS\n") + "@END\n");
  seed("v4_first_save_stand_in", 0x01, 1, id4 + a4 + deliver("@E/N.QEN", "-\t-", "home\t@H\nbeside\t@HA\n") + "@END\n");
  // Opened: a copy holding its old bytes gets the new ones; the very file holding
  // others is kept and the version written beside it.
  seed("v4_opened_copy", 0x21, 1 | 32, id4 + a4 + s4 + "@END\n");
  seed("v4_opened_copy_of_others", 0x01, 1 | 48, id4 + a4 + s4 + "@END\n");
  seed("v4_opened_changed_since", 0x01, 1 | 16, id4 + a4 + deliver("@E/S.QEN", "@HL\t5", "home\t@H\n") + "@END\n");
  // The home moved: written beside the data folder where it lies now; without
  // a home line (a stick), only at its recorded path.
  seed("v4_home_moved", 0x01, 1 | 64, id4 + a4 + s4 + "@END\n");
  seed("v4_home_moved_stick", 0x01, 1 | 64, id4 + a4 + deliver("@E/S.QEN", "@HQ\t5", "") + "@END\n");
  // Z.DBF delivered over at its size (it may be read) and at another one (it is not).
  seed("v4_z_its_size", 0x01, 1, id4 + deliver("@E/Z.DBF", "@HZ\t15", "") + "@END\n");
  seed("v4_z_another_size", 0x01, 1, id4 + deliver("@E/Z.DBF", "@HZ\t5", "") + "@END\n");
  // A delivery to the data folder's own path, or to a folder above it, from a
  // moved home: no file to write there.
  seed("v4_file_is_from", 0x01, 1 | 64, id4 + a4 + deliver("@D", "-\t-", "home\t@H\n") + "@END\n");
  seed("v4_file_above_from", 0x01, 1 | 64, id4 + a4 + deliver("@H", "-\t-", "home\t@H\n") + "@END\n");
  // In the second folder, settled as any other folder: it delivers nothing.
  seed("v4_in_second", 0x08, 1 | 8,
       id4 + "put\tS.QEN\t@HT\t5\t@HQ\t5\n" + "deliver\t@D/A.DBF\t@HN\t5\t@HA\t5\nfrom\t@E\nbytes\t@XN\n@END\n");

  // Names no plain field can hold, written "hex/" and their bytes: the target
  // "T<tab>A<line break>.DBF", the set file S.QEN or a new N.QEN of a folder
  // named with a tab and a line break (@W: its path in hex), that folder as
  // where the data folder lay or as the home; and an escaped name that reads
  // back plain, which no commit writes.
  auto escaped = [](const std::string& name) {
    return "hex/" + record_text::hex(reinterpret_cast<const unsigned char*>(name.data()), name.size());
  };
  auto in_odd = [&](const std::string& name) { return escaped("/" + name).replace(0, 4, "hex/@W"); };
  const std::string t4 = "put\t" + escaped("T\tA\n.DBF") + "\t@HV\t5\t@HU\t5\n";
  const std::string odd4 = deliver(in_odd("S.QEN"), "@HQ\t5", "home\t@H\n");
  seed("v4_names_pending", 0x01, 0, id4 + a4 + t4 + odd4 + "@END\n");
  seed("v4_names_forward", 0x01, 1, id4 + a4 + t4 + odd4 + "@END\n");
  seed("v4_names_back", 0x01, 2, id4 + a4 + t4 + odd4 + "@END\n");
  seed("v4_names_drop", 0x01, 1 | 4, id4 + "drop\t" + escaped("T\tA\n.DBF") + "\t@HU\t5\n" + odd4 + "@END\n");
  seed("v4_names_first_save", 0x01, 1, id4 + t4 + deliver(in_odd("N.QEN"), "-\t-", "home\t@H\n") + "@END\n");
  seed("v4_names_home_moved", 0x01, 1 | 64, id4 + a4 + t4 + odd4 + "@END\n");
  seed("v4_names_from_elsewhere", 0x01, 1 | 64,
       id4 + a4 + "deliver\t@E/S.QEN\t@HT\t5\t@HQ\t5\nfrom\thex/@W\nhome\t@H\nbytes\t@XT\n@END\n");
  seed("v4_names_home_escaped", 0x01, 1 | 64, id4 + a4 + deliver("@E/S.QEN", "@HQ\t5", "home\thex/@W\n") + "@END\n");
  seed("v4_names_plain_escaped", 0x01, 1, id4 + "put\t" + escaped("A.DBF") + "\t@HN\t5\t@HA\t5\n@END\n");
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_seeds <repository root>\n";
    return 2;
  }
  root = fs::absolute(argv[1]);
  corpus = root / "fuzz" / "corpus";
  fuzz::FreshSession fresh;
  tables();
  reference_tables();
  conversions();
  intents();
  updater_inputs();
  formulas();
  texts();
  images();
  std::cout << "seeds written to " << corpus.string() << "\n";
  return 0;
}
