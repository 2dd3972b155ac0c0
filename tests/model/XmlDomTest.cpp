/*
 * Tests the XML wrapper. Parse returns nullptr and fills the error text for anything other than
 * one well-formed document. OwnText joins an element's own text and CDATA while leaving out its
 * children. Attribute gives decoded values or nullopt, and entities declared in a DOCTYPE are
 * never expanded.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/XmlDom.h"

namespace qv {
namespace {

TEST(XmlDom, OwnTextLeavesOutChildElements)
{
    const auto doc = XmlDocument::Parse("<Rx>\r\n 2 3 <Focus><X>2.5</X></Focus><![CDATA[ 4]]>\r\n</Rx>");
    ASSERT_NE(doc, nullptr);
    // The pieces before and after Focus are joined and trimmed at the ends, keeping both spaces
    // where they meet.
    EXPECT_EQ(OwnText(doc->Root()), "2 3  4");  // the parser turns CR LF into LF
    EXPECT_EQ(ChildContent(FirstChildElement(doc->Root(), "Focus"), "X"), "2.5");
    EXPECT_EQ(ChildContent(doc->Root(), "Note"), "");

    std::string order;
    // ForEachElement visits the root first, then descendants in document order.
    ForEachElement(doc->Root(), [&](const xmlNode* node) { order += reinterpret_cast<const char*>(node->name); });
    EXPECT_EQ(order, "RxFocusX");
}

TEST(XmlDom, AttributesAndDocumentType)
{
    const auto doc = XmlDocument::Parse("<S a=\"1 &amp; 2\" b=\"\"/>");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Attribute(doc->Root(), "a"), "1 & 2");
    EXPECT_EQ(Attribute(doc->Root(), "b"), "");
    // A missing attribute gives nullopt, which differs from the empty value of b.
    EXPECT_EQ(Attribute(doc->Root(), "c"), std::nullopt);
    EXPECT_FALSE(doc->HasDocumentType());

    const auto typed = XmlDocument::Parse("<!DOCTYPE S [<!ENTITY e \"x\">]><S>&e;</S>");
    ASSERT_NE(typed, nullptr);
    EXPECT_TRUE(typed->HasDocumentType());
    EXPECT_EQ(OwnText(typed->Root()), "");  // entities are never expanded
}

TEST(XmlDom, RefusesTextsThatAreNotOneWellFormedDocument)
{
    for (const char* text : {"", "<a>", "<a/><b/>", "<a>&</a>", "<a>&unknown;</a>", "<a>\xFF</a>"}) {
        std::string error;
        EXPECT_EQ(XmlDocument::Parse(text, &error), nullptr) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

}  // namespace
}  // namespace qv
