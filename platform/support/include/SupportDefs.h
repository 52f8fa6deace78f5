// Basic types and type codes shared by every kit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

// Signed, which lets calls such as BDataIO::Read answer a byte count or a negative status in one
// result.
typedef int32 status_t;
// Microseconds need the 64 bits: a signed 32-bit count would run out after 2147483647, about 36
// minutes.
typedef int64 bigtime_t;
typedef uint32 type_code;
typedef int32 thread_id;
typedef int32 team_id;
typedef int32 port_id;

// Four-character codes are written 'abcd': the first character is the most significant byte.
constexpr uint32 bekit_fourcc(char a, char b, char c, char d)
{
	// Each char passes through uint8 first, because a negative char would sign-extend over the
	// bytes above it, and through uint32 before the shift, so that no bit lands in the sign of an
	// int. 'B', 'O', 'O', 'L' are 0x42, 0x4F, 0x4F, 0x4C and give 0x424F4F4C.
	return (uint32(uint8(a)) << 24) | (uint32(uint8(b)) << 16) | (uint32(uint8(c)) << 8)
		| uint32(uint8(d));
}

// The letters need not match the constant's name: B_INT32_TYPE is 'LONG' and B_INT8_TYPE is
// 'BYTE'. Compare against the constants rather than spelling a code by hand.
enum : type_code {
	B_ANY_TYPE = bekit_fourcc('A', 'N', 'Y', 'T'),
	B_BOOL_TYPE = bekit_fourcc('B', 'O', 'O', 'L'),
	B_CHAR_TYPE = bekit_fourcc('C', 'H', 'A', 'R'),
	B_DOUBLE_TYPE = bekit_fourcc('D', 'B', 'L', 'E'),
	B_FLOAT_TYPE = bekit_fourcc('F', 'L', 'O', 'T'),
	B_INT8_TYPE = bekit_fourcc('B', 'Y', 'T', 'E'),
	B_INT16_TYPE = bekit_fourcc('S', 'H', 'R', 'T'),
	B_INT32_TYPE = bekit_fourcc('L', 'O', 'N', 'G'),
	B_INT64_TYPE = bekit_fourcc('L', 'L', 'N', 'G'),
	B_UINT8_TYPE = bekit_fourcc('U', 'B', 'Y', 'T'),
	B_UINT16_TYPE = bekit_fourcc('U', 'S', 'H', 'T'),
	B_UINT32_TYPE = bekit_fourcc('U', 'L', 'N', 'G'),
	B_UINT64_TYPE = bekit_fourcc('U', 'L', 'L', 'G'),
	B_MESSAGE_TYPE = bekit_fourcc('M', 'S', 'G', 'G'),
	B_MIME_TYPE = bekit_fourcc('M', 'I', 'M', 'E'),
	B_MIME_STRING_TYPE = bekit_fourcc('M', 'I', 'M', 'S'),
	B_POINT_TYPE = bekit_fourcc('B', 'P', 'N', 'T'),
	B_RAW_TYPE = bekit_fourcc('R', 'A', 'W', 'T'),
	B_RECT_TYPE = bekit_fourcc('R', 'E', 'C', 'T'),
	B_REF_TYPE = bekit_fourcc('R', 'R', 'E', 'F'),
	B_STRING_TYPE = bekit_fourcc('C', 'S', 'T', 'R'),
	B_POINTER_TYPE = bekit_fourcc('P', 'N', 'T', 'R'),
	B_MESSENGER_TYPE = bekit_fourcc('M', 'S', 'N', 'G'),
	B_RGB_COLOR_TYPE = bekit_fourcc('R', 'G', 'B', 'C'),
	B_TIME_TYPE = bekit_fourcc('T', 'I', 'M', 'E'),
	B_SIZE_T_TYPE = bekit_fourcc('S', 'I', 'Z', 'T'),
	B_SSIZE_T_TYPE = bekit_fourcc('S', 'S', 'Z', 'T'),
	B_OFF_T_TYPE = bekit_fourcc('O', 'F', 'F', 'T'),
};

#ifndef B_FILE_NAME_LENGTH
#define B_FILE_NAME_LENGTH 256
#endif
#ifndef B_PATH_NAME_LENGTH
#define B_PATH_NAME_LENGTH 4096
#endif
#ifndef B_ATTR_NAME_LENGTH
#define B_ATTR_NAME_LENGTH 256
#endif
#ifndef B_MIME_TYPE_LENGTH
// Includes the terminating NUL: the longest signature the application tests accept has 255
// characters.
#define B_MIME_TYPE_LENGTH 256
#endif

// As on the original platform, the status codes come with the basic types.
#include <Errors.h>
