// Resource numbers of VelmoraInstaller.exe. Pictures and strips are named
// resources (IMG_*, IDB_*), found by their names.
#pragma once

#define IDI_PROGRAM 128
#define IDD_WIZARD 129
#define IDD_PAGE 202
#define IDD_OSTYPE 203
#define IDC_OS32 1003
#define IDC_OS64 1004
#define IDC_OSTEXT 1005
