// Badge<T>: a parameter that only T can construct. A public class hands a kit-internal entry
// point to exactly one other class by taking a Badge<ThatClass>: the member is visible in the
// public header, but nobody else can call it, and the rest of the class stays private.
//
// Public headers only forward-declare it (template <typename T> class Badge;), so a program,
// which cannot include this private header, can neither call such a member nor define an
// override of a virtual one. The token is empty and passed by value; it costs nothing.
#pragma once

namespace bekit {

template <typename T> class Badge {
public:
	Badge(const Badge&) = default;
	Badge& operator=(const Badge&) = default;

private:
	friend T;
	constexpr Badge() = default;
};

}  // namespace bekit
