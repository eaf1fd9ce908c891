// Closes the renaming opened by Win32Names.h: from here the names are the project's again.
// No include guard: it closes each opening.
#undef DWORD
#undef LONG
#undef ULONG
#undef LPDWORD
#undef LPLONG
#undef WCHAR
#undef LPWSTR
#undef LPCWSTR
