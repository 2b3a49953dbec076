#include "setup/driver/core/inf_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace velmora::setup;

namespace {

std::string ShippedInf() {
  std::ifstream in(VELMORA_LOOMDRV_INF, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Utf16(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// A small .inf in the shape of ours, with what real files carry: quoted
// strings with separators, comments, a continued line, mixed case.
const char kSmall[] =
    "[version]\r\n"
    "Signature=\"$Windows NT$\"\r\n"
    "ClassGuid = {4d36e96c-e325-11ce-bfc1-08002be10318} ; media\r\n"
    "CatalogFile=small.cat\r\n"
    "CatalogFile.NTamd64=small64.cat\r\n"
    "[MANUFACTURER]\r\n"
    "%Mfg%=Models,NTamd64.10.0\r\n"
    "[Models.NTamd64.10.0]\r\n"
    "\"A; \"\"quoted\"\", device\"=Inst, \\\r\n"
    "   %HwId%, *COMPAT\r\n"
    "[Inst.NT]\r\n"
    "CopyFiles=Files\r\n"
    "[Inst.NT.Services]\r\n"
    "AddService=helper,0,Svc\r\n"
    "AddService = %Svc% , 0x00000002 , Svc\r\n"
    "[SourceDisksFiles]\r\n"
    "one.sys=1\r\n"
    "[SourceDisksFiles.amd64]\r\n"
    "two.dat=1,,\r\n"
    "[Strings]\r\n"
    "Mfg=\"Maker, Inc.\"\r\n"
    "HwId=\"ROOT\\Small\"\r\n"
    "Svc=smallsvc\r\n";

}  // namespace

TEST(InfReader, TheShippedInfForBothArchitectures) {
  std::string inf = ShippedInf();
  ASSERT_FALSE(inf.empty()) << VELMORA_LOOMDRV_INF;
  for (Arch arch : {Arch::X86, Arch::X64}) {
    InfResult r = ReadInfFacts(inf, arch);
    ASSERT_TRUE(r.facts) << std::string(r.error.begin(), r.error.end());
    EXPECT_EQ(r.facts->hardwareId, L"ROOT\\LoomlineLoopback");
    EXPECT_EQ(r.facts->classGuid, L"{4d36e96c-e325-11ce-bfc1-08002be10318}");
    EXPECT_EQ(r.facts->serviceName, L"loomdrv");
    EXPECT_EQ(r.facts->sourceFiles, std::vector<std::wstring>{L"loomdrv.sys"});
    EXPECT_EQ(r.facts->catalogFile, L"loomdrv.cat");
  }
  EXPECT_TRUE(InfDeclaresHardwareId(inf, L"root\\loomlineloopback"));
  EXPECT_FALSE(InfDeclaresHardwareId(inf, L"ROOT\\LoomlineLoopbackX"));
}

TEST(InfReader, QuotesContinuationsDecorationsAndStrings) {
  for (const std::string& bytes : {std::string(kSmall), Utf16(kSmall)}) {
    InfResult r = ReadInfFacts(bytes, Arch::X64);
    ASSERT_TRUE(r.facts) << std::string(r.error.begin(), r.error.end());
    EXPECT_EQ(r.facts->hardwareId, L"ROOT\\Small");
    EXPECT_EQ(r.facts->serviceName, L"smallsvc");  // the one with the function flag
    EXPECT_EQ(r.facts->sourceFiles, (std::vector<std::wstring>{L"one.sys", L"two.dat"}));
    EXPECT_EQ(r.facts->catalogFile, L"small64.cat");
    EXPECT_TRUE(InfDeclaresHardwareId(bytes, L"*compat"));
  }
}

TEST(InfReader, WhatIsMissingIsSaid) {
  struct Case {
    const char* name;
    std::string inf;
    Arch arch;
    const wchar_t* says;
  } cases[] = {
      {"no arch", kSmall, Arch::X86, L"x86"},
      {"no class", "[Manufacturer]\nM=Models\n[Models]\nd=i,ROOT\\X\n", Arch::X64, L"ClassGuid"},
      {"no maker", "[Version]\nClassGuid={x}\n", Arch::X64, L"[Manufacturer]"},
      {"no device", "[Version]\nClassGuid={x}\n[Manufacturer]\nM=Models\n[Models]\n", Arch::X64, L"[Models]"},
      {"no install", "[Version]\nClassGuid={x}\n[Manufacturer]\nM=Models\n[Models]\nd=Inst,ROOT\\X\n", Arch::X64,
       L"[Inst]"},
      {"no service",
       "[Version]\nClassGuid={x}\n[Manufacturer]\nM=Models\n[Models]\nd=Inst,ROOT\\X\n[Inst]\nCopyFiles=F\n",
       Arch::X64, L"[Inst.Services]"},
      {"no files",
       "[Version]\nClassGuid={x}\n[Manufacturer]\nM=Models\n[Models]\nd=Inst,ROOT\\X\n[Inst]\nCopyFiles=F\n"
       "[Inst.Services]\nAddService=s,2,S\n",
       Arch::X64, L"SourceDisksFiles"},
      {"empty", "", Arch::X64, L"ClassGuid"},
      {"binary", std::string("\x00\x01\xFF[\n\n=,,,", 9), Arch::X64, L"ClassGuid"},
  };
  for (const Case& c : cases) {
    InfResult r = ReadInfFacts(c.inf, c.arch);
    EXPECT_FALSE(r.facts) << c.name;
    EXPECT_NE(r.error.find(c.says), std::wstring::npos) << c.name << ": " << std::string(r.error.begin(), r.error.end());
  }
}
