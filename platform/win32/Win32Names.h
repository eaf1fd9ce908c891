// Opens the renaming of the system's Win32 names that platform/Types.h declares differently
// (see Win32Api.h): include it, then the system's headers, then Win32NamesEnd.h. Only
// Win32Api.h and a test that compares our declarations with the system's use it directly.
// No include guard: every use opens the renaming again.
#ifndef _WIN32
#error "platform/win32/ is the Windows side of platform/"
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

#define DWORD Win32Dword
#define LONG Win32Long
#define ULONG Win32Ulong
#define LPDWORD Win32LpDword
#define LPLONG Win32LpLong
#define WCHAR Win32Wchar
#define LPWSTR Win32LpWstr
#define LPCWSTR Win32LpcWstr
