// Registry Editor 5.00 files: the writer's exact text, parsing, refusals, and scenerist-reg.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <memory>

#include "support/TestEnv.h"
#include "system/RegFile.h"
#include "system/Registry.h"

namespace scenerist {
namespace {

using regfile::RegSection;
using regfile::RegValue;

// Tests the text form of registry data in both directions: sections written to text, text parsed
// to sections, and sections read from or applied to a store. Most tests go round in a circle,
// comparing the list of RegSection at the end with the one at the start. fillShape supplies a
// store whose names and values need escaping or hex. Bad input must give an error with its line
// number and no sections, and the last test repeats the main paths through the command-line tool.
class RegFileTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = QString::fromStdString(test::makeTempDir("regfile"));
    store_ = std::make_unique<RegistryStore>(dir_ + "/registry.db");
  }
  // Each value covers a form the writer must handle: the unnamed default value, quotes and
  // backslashes in a name and in text, a negative number, non-ASCII text, raw bytes and a line
  // break. Lists\Empty checks that a key without values isn't lost. The second openKey starts from
  // the root again, not from Software\Scenerist.
  void fillShape() {
    RegistryKey reg(*store_);
    ASSERT_TRUE(reg.openKey("Software\\Scenerist", true));
    reg.writeString("", "default");
    reg.writeString("Path \"q\"", "C:\\Pics\\\"a\".jpg");
    reg.writeInteger("CycleHours", 42);
    reg.writeInteger("Negative", -1);
    reg.writeExpandString("Expand", "%HOME%/ä");
    reg.writeBinaryData("Geometry", QByteArray("\x01\x02\xff", 3));
    reg.writeString("Line", "two\nlines");
    reg.createKey("Lists\\Empty");
    reg.writeSectionString("Lists\\Ferien", "File0000000", "\"/p/é.jpg\",0,0,0");
    ASSERT_TRUE(reg.openKey("Control Panel\\Desktop", true));
    reg.writeString("Wallpaper", "/x/Scenerist Wallpaper.bmp");
  }
  QString dir_;
  std::unique_ptr<RegistryStore> store_;
};

TEST_F(RegFileTest, WriterProducesRegeditText) {
  // The flag after the key marks a section for deletion, and the last field of a value does the
  // same for that value; they are written as [-key] and "name"=-.
  RegSection s{"Software\\Scenerist", false, {}};
  s.values = {
      {"", RegType::String, "d", 0, {}, false},
      {"A\\B\"C", RegType::String, "x\\\"y", 0, {}, false},
      {"N", RegType::DWord, {}, 42, {}, false},
      {"E", RegType::ExpandString, "%A%", 0, {}, false},
      {"B", RegType::Binary, {}, 0, QByteArray("\x00\xab", 2), false},
      {"Gone", RegType::String, {}, 0, {}, true},
  };
  const QList<RegSection> sections{s, {"Software\\Old", true, {}}};
  // 42 is written as 0000002a. Expandable text becomes UTF-16 with the low byte first and a
  // closing zero: %A% gives 25,00,41,00,25,00 and then 00,00.
  const QByteArray expected =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\Scenerist]\n"
      "@=\"d\"\n"
      "\"A\\\\B\\\"C\"=\"x\\\\\\\"y\"\n"
      "\"N\"=dword:0000002a\n"
      "\"E\"=hex(2):25,00,41,00,25,00,00,00\n"
      "\"B\"=hex:00,ab\n"
      "\"Gone\"=-\n\n"
      "[-HKEY_CURRENT_USER\\Software\\Old]\n\n";
  EXPECT_EQ(regfile::write(sections), expected);
  EXPECT_EQ(regfile::parse(expected).sections, sections);
}

TEST_F(RegFileTest, LongHexWrapsAndReadsBack) {
  // 60 characters and the closing zero make 122 bytes, at about three characters of text each, far
  // more than one line holds.
  RegSection s{"K", false, {{"Long", RegType::ExpandString, QString(60, u'x'), 0, {}, false}}};
  const QByteArray text = regfile::write({s});
  for (const QByteArray& line : text.split('\n')) EXPECT_LE(line.size(), 80) << line.constData();
  // A wrapped line ends in a comma and a backslash, and the next one starts with two spaces; 78,00
  // is the letter x.
  EXPECT_TRUE(text.contains(",\\\n  78,00")) << text.constData();
  EXPECT_EQ(regfile::parse(text).sections, QList<RegSection>{s});
}

TEST_F(RegFileTest, ReadsUtf16WithCrLfAsWindowsWritesIt) {
  fillShape();
  // An empty path reads the whole store.
  const QList<RegSection> tree = regfile::readTree(*store_, "");
  const QByteArray utf16 = regfile::write(tree, regfile::Encoding::Utf16);
  ASSERT_TRUE(utf16.startsWith("\xff\xfeW\0i\0"));
  // The length is given because the bytes contain zeros, at which a plain literal would end.
  EXPECT_TRUE(utf16.contains(QByteArray("\r\0\n\0", 4)));
  const regfile::ParseResult parsed = regfile::parse(utf16);
  ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
  EXPECT_EQ(parsed.sections, tree);
}

TEST_F(RegFileTest, ExportImportRoundTrip) {
  fillShape();
  const QList<RegSection> whole = regfile::readTree(*store_, "");
  QStringList keys;
  for (const RegSection& s : whole) keys << s.key;
  // Parents come before their children, and keys without values of their own, such as Software,
  // are listed too. Software precedes Control Panel, so the top level is not sorted by name.
  EXPECT_EQ(keys,
            (QStringList{"Software", "Software\\Scenerist", "Software\\Scenerist\\Lists",
                         "Software\\Scenerist\\Lists\\Empty", "Software\\Scenerist\\Lists\\Ferien",
                         "Control Panel", "Control Panel\\Desktop"}));
  // The path may carry the HKEY_CURRENT_USER prefix, while the keys in the sections leave it out.
  const QByteArray text = regfile::write(regfile::readTree(*store_, "HKEY_CURRENT_USER\\Software"));
  EXPECT_FALSE(text.contains("Control Panel"));
  EXPECT_TRUE(text.contains("\"Path \\\"q\\\"\"=\"C:\\\\Pics\\\\\\\"a\\\".jpg\"\n"));
  EXPECT_TRUE(text.contains("\"Line\"=hex(1):74,00,77,00"));  // a newline cannot be quoted text

  // Importing into a second, empty store shows that the text alone carries everything, including
  // the empty key.
  RegistryStore other(dir_ + "/other.db");
  const regfile::ParseResult parsed = regfile::parse(regfile::write(whole));
  ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
  regfile::apply(other, parsed.sections);
  EXPECT_EQ(regfile::readTree(other, ""), whole);
  EXPECT_THROW(regfile::readTree(other, "Software\\Missing"), RegistryError);
}

TEST_F(RegFileTest, ImportDeletesKeysAndValues) {
  fillShape();
  // One text joins several forms the parser must take: a UTF-8 byte order mark, CRLF line ends, a
  // comment, capital hex digits and hex data continued on the next line. SOFTWARE must reach the
  // existing Software key, as key names ignore case.
  const QByteArray text =
      "\xef\xbb\xbfWindows Registry Editor Version 5.00\r\n\r\n"
      "; a comment\r\n"
      "[-HKEY_CURRENT_USER\\Software\\Scenerist\\Lists]\r\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Scenerist]\r\n"
      "\"CycleHours\"=-\r\n"
      "\"New\"=dword:FFFFFFFF\r\n"
      "\"Bytes\"=hex:01,02,\\\r\n"
      "  03\r\n";
  const regfile::ParseResult parsed = regfile::parse(text);
  ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
  regfile::apply(*store_, parsed.sections);
  RegistryKey reg(*store_);
  ASSERT_TRUE(reg.openKeyReadOnly("Software\\Scenerist"));
  // Lists still held Empty and Ferien, so deleting a key takes its subkeys along.
  EXPECT_FALSE(reg.keyExists("Lists"));
  EXPECT_FALSE(reg.valueExists("CycleHours"));
  // FFFFFFFF is read back as a signed 32-bit number, hence -1.
  EXPECT_EQ(reg.readInteger("New"), -1);
  EXPECT_EQ(reg.readBinaryData("Bytes"), QByteArray("\1\2\3", 3));
}

TEST_F(RegFileTest, RefusesBadInputWithTheLineNumber) {
  const QByteArray head = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\n";
  struct Case {
    QByteArray text;
    const char* error;
  };
  const Case cases[] = {
      {"REGEDIT4\n",
       "line 1: the file does not start with \"Windows Registry Editor Version 5.00\""},
      {"", "line 1: the file does not start with \"Windows Registry Editor Version 5.00\""},
      {"Windows Registry Editor Version 5.00\n\"A\"=\"b\"\n",
       "line 2: a value before the first key"},
      {head + "\"A\"=\"b\"\n\"B\"=qword:1\n", "line 5: unsupported value type \"qword\""},
      {head + "\"A\"=hex(7):00,00\n", "line 4: unsupported value type \"hex(7)\""},
      {head + "\"A\"=\"unterminated\n", "line 4: missing closing quote"},
      {head + "\"A\"=\"x\" y\n", "line 4: text after the value"},
      {head + "\"A\"=dword:123456789\n", "line 4: bad dword \"123456789\""},
      {head + "\"A\"=dword:xyz\n", "line 4: bad dword \"xyz\""},
      {head + "\"A\"=hex:1,02\n", "line 4: bad hex byte \"1\""},
      {head + "\"A\"=hex(2):41,00,42\n", "line 4: odd number of bytes in a text value"},
      {head + "\"A\"=hex:01,\\\n", "line 4: hex data ends after a line continuation"},
      {head + "A=\"b\"\n", "line 4: expected a key, a value or a comment"},
      {head + "\"A\" \"b\"\n", "line 4: missing \"=\" after the value name"},
      {head + "[HKEY_LOCAL_MACHINE\\X]\n",
       "line 4: only keys of HKEY_CURRENT_USER can be imported"},
      {head + "[HKEY_CURRENT_USER\\X\n", "line 4: missing \"]\" after the key name"},
      {head + "[-HKEY_CURRENT_USER]\n", "line 4: the whole of HKEY_CURRENT_USER cannot be deleted"},
      {head + "\"A\"=\"\\n\"\n", "line 4: unknown escape \"\\n\" in a quoted string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.constData());
    const regfile::ParseResult r = regfile::parse(c.text);
    EXPECT_EQ(r.error.toStdString(), c.error);
    // Holds even where valid lines precede the bad one, so a caller can't apply half a file by
    // mistake.
    EXPECT_TRUE(r.sections.isEmpty());
  }
}

// The tool as a user runs it: a refused file changes nothing, a good one lands.
TEST_F(RegFileTest, ToolExportsAndImports) {
  fillShape();
  const QString store = dir_ + "/registry.db";
  // Closes this process's store before the tool opens the same file; the path was copied first.
  store_.reset();
  // Runs the tool on the test's store and returns its exit code, or -1 if it crashed, so a crash
  // can't pass for success.
  auto run = [&](const QStringList& args, QString* err = nullptr) {
    QProcess p;
    p.start(SCENERIST_REG_TOOL, QStringList{"--store", store} + args);
    EXPECT_TRUE(p.waitForFinished(20000));
    if (err) *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  };
  const QString out = dir_ + "/out.reg";
  ASSERT_EQ(run({"export", out, "Software\\Scenerist\\Lists"}), 0);
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Only the requested key and its subkeys appear, each under its full path, so the file can be
  // imported without naming a target.
  EXPECT_EQ(f.readAll(),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\Software\\Scenerist\\Lists]\n\n"
            "[HKEY_CURRENT_USER\\Software\\Scenerist\\Lists\\Empty]\n\n"
            "[HKEY_CURRENT_USER\\Software\\Scenerist\\Lists\\Ferien]\n"
            "\"File0000000\"=\"\\\"/p/é.jpg\\\",0,0,0\"\n\n");

  const QString bad = dir_ + "/bad.reg";
  QFile b(bad);
  ASSERT_TRUE(b.open(QIODevice::WriteOnly));
  b.write(
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Scenerist]\n"
      "\"CycleHours\"=dword:00000001\n\"Broken\"=hex(b):00\n");
  // Closing flushes the text to disk before the tool reads it.
  b.close();
  QString err;
  EXPECT_NE(run({"import", bad}, &err), 0);
  EXPECT_TRUE(err.contains("line 5: unsupported value type \"hex(b)\"")) << err.toStdString();
  // This failed export names the same output file as the good one, and the import below still has
  // to succeed with it.
  EXPECT_NE(run({"export", out, "No\\Such\\Key"}, &err), 0);
  EXPECT_NE(run({"frobnicate"}), 0);

  ASSERT_EQ(run({"import", out}), 0);  // importing an export changes nothing
  // A newly opened store shows what the tool left on disk, not something this process remembers.
  RegistryStore check(store);
  RegistryKey reg(check);
  ASSERT_TRUE(reg.openKeyReadOnly("Software\\Scenerist"));
  EXPECT_EQ(reg.readInteger("CycleHours"), 42);
  EXPECT_EQ(reg.readSectionString("Lists\\Ferien", "File0000000", ""), "\"/p/é.jpg\",0,0,0");
}

}  // namespace
}  // namespace scenerist
