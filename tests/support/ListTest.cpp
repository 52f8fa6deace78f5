/*
 * Exercises BList as an ordered array of untyped pointers through growth, removal, insertion,
 * search and copying. P turns a number into an item and Contents turns a list back into numbers,
 * so a test can compare a whole list with one vector. The items are never dereferenced.
 */
#include <List.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Items are small integers cast to pointers; 0 is never used, so nullptr means "nothing".
void* P(intptr_t i)
{
	return reinterpret_cast<void*>(i);
}

std::vector<intptr_t> Contents(const BList& list)
{
	std::vector<intptr_t> out;
	for (int32 i = 0; i < list.CountItems(); i++)
		out.push_back(reinterpret_cast<intptr_t>(list.ItemAt(i)));
	return out;
}

}  // namespace

TEST(ListTest, EmptyListAnswersNothing)
{
	BList list(10);
	EXPECT_TRUE(list.IsEmpty());
	EXPECT_EQ(list.CountItems(), 0);
	EXPECT_EQ(list.ItemAt(0), nullptr);
	EXPECT_EQ(list.ItemAt(-1), nullptr);
	EXPECT_EQ(list.FirstItem(), nullptr);
	EXPECT_EQ(list.LastItem(), nullptr);
	// The cast selects removal by index. A plain 0 is also a null pointer constant, which the
	// overload taking an item could accept.
	EXPECT_EQ(list.RemoveItem(int32(0)), nullptr);
	EXPECT_FALSE(list.RemoveItem(P(1)));
}

TEST(ListTest, AddKeepsOrderAcrossBlocksAndItemAtStopsAtTheEnd)
{
	// Block size 3 forces many reallocations; every item must survive them in order.
	BList list(3);
	std::vector<intptr_t> expected;
	for (intptr_t i = 1; i <= 100; i++) {
		ASSERT_TRUE(list.AddItem(P(i)));
		expected.push_back(i);
	}
	EXPECT_EQ(Contents(list), expected);
	EXPECT_EQ(list.FirstItem(), P(1));
	EXPECT_EQ(list.LastItem(), P(100));
	// Valid indexes run from 0 to 99, so 100 is the first one past the end.
	EXPECT_EQ(list.ItemAt(100), nullptr);
	EXPECT_FALSE(list.IsEmpty());
}

TEST(ListTest, RemoveByIndexShiftsTheRestDown)
{
	BList list(2);
	for (intptr_t i = 1; i <= 5; i++)
		list.AddItem(P(i));
	EXPECT_EQ(list.RemoveItem(int32(1)), P(2));
	EXPECT_EQ(Contents(list), (std::vector<intptr_t>{1, 3, 4, 5}));
	EXPECT_EQ(list.RemoveItem(int32(0)), P(1));
	// The list is now 3, 4, 5, so index 2 is its last item. Once that is gone, the same index lies
	// past the end and answers nullptr.
	EXPECT_EQ(list.RemoveItem(int32(2)), P(5));
	EXPECT_EQ(list.RemoveItem(int32(2)), nullptr);
	EXPECT_EQ(Contents(list), (std::vector<intptr_t>{3, 4}));
	// Removing down to empty and refilling works as on a fresh list.
	list.RemoveItem(int32(0));
	list.RemoveItem(int32(0));
	EXPECT_TRUE(list.IsEmpty());
	list.AddItem(P(9));
	EXPECT_EQ(Contents(list), (std::vector<intptr_t>{9}));
}

TEST(ListTest, InsertSearchAndRemoveByItem)
{
	BList list;
	list.AddItem(P(1));
	list.AddItem(P(3));
	EXPECT_TRUE(list.AddItem(P(2), 1));
	// An index equal to the count is allowed and appends: 3 works with three items, while 5 is
	// refused with four.
	EXPECT_TRUE(list.AddItem(P(4), 3));
	EXPECT_FALSE(list.AddItem(P(5), 5));
	EXPECT_FALSE(list.AddItem(P(5), -1));
	EXPECT_EQ(Contents(list), (std::vector<intptr_t>{1, 2, 3, 4}));
	// A second 2 at the end gives IndexOf and RemoveItem a duplicate; both must take the one at
	// index 1.
	list.AddItem(P(2));
	EXPECT_EQ(list.IndexOf(P(2)), 1);
	EXPECT_TRUE(list.HasItem(P(4)));
	EXPECT_FALSE(list.HasItem(P(7)));
	EXPECT_TRUE(list.RemoveItem(P(2)));  // the first occurrence only
	EXPECT_EQ(Contents(list), (std::vector<intptr_t>{1, 3, 4, 2}));
	list.MakeEmpty();
	EXPECT_TRUE(list.IsEmpty());
	EXPECT_EQ(list.ItemAt(0), nullptr);
}

TEST(ListTest, CopiesAreIndependentAndAddListMayAddItself)
{
	BList list(4);
	list.AddItem(P(1));
	list.AddItem(P(2));
	BList copy(list);
	copy.AddItem(P(3));
	EXPECT_EQ(Contents(list), (std::vector<intptr_t>{1, 2}));
	EXPECT_EQ(Contents(copy), (std::vector<intptr_t>{1, 2, 3}));
	// The list is source and target at once: growing may move the array being read, and the count
	// rises while copying. Two items must become exactly four.
	ASSERT_TRUE(list.AddList(&list));
	EXPECT_EQ(Contents(list), (std::vector<intptr_t>{1, 2, 1, 2}));
	list = copy;
	EXPECT_EQ(Contents(list), (std::vector<intptr_t>{1, 2, 3}));
}
