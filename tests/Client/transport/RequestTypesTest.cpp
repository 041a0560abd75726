/*
 * Pins the mapping from request type numbers to their captions and checks it against two lists:
 * the types that senders declare and the types the client does not send. A number without a
 * caption of its own gets the text "Request type (n)", and the second test uses that prefix to
 * tell captioned types from the rest.
 */
#include "Client/transport/RequestTypes.h"

#include <gtest/gtest.h>

#include <set>

TEST(RequestTypes, Captions)
{
    const std::pair<int, const char *> cases[] = {
        {0, "Instal user certificate on IIS"},
        {19, "Funkcija \"Nastavi vsem ...\""},
        {101, "Login"},
        {11, "Izvedba Activityja na določenem objektu"},
        {164, "Knjiženje odgovora Rendal"},
        {180, "External data update"},
        {18, "Request type (18)"},
        {156, "Request type (156)"},
        {181, "Request type (181)"},
        {-1, "Request type (-1)"},
    };
    for (const auto &[type, caption] : cases)
        EXPECT_EQ(RequestTypeCaption(type), QString::fromUtf8(caption)) << type;
    EXPECT_EQ(RequestTypeCaption(143), RequestTypeCaption(103));
    EXPECT_EQ(REQUEST_TYPE_LOGIN, 101);
    EXPECT_EQ(kuaRequestType_INSTALLAPPCERT, 50);
}

TEST(RequestTypes, CatalogueAgreesWithTheCaptions)
{
    int captioned = 0;
    // Each type from 0 to 180 whose caption is not the fallback text adds 1, so giving or taking
    // away a caption in this range changes the total.
    for (int t = 0; t <= 180; ++t)
        captioned += !RequestTypeCaption(t).startsWith(QLatin1String("Request type ("));
    EXPECT_EQ(captioned, 108);

    // Sent types and the types nobody sends are apart, and the latter all have captions.
    std::set<int> sent;
    for (const TRequestTypeSender &s : RequestTypeSenders())
        sent.insert(s.Types.begin(), s.Types.end());
    for (int t : RequestTypesNotSentByClient()) {
        EXPECT_EQ(sent.count(t), 0u) << t;
        EXPECT_FALSE(RequestTypeCaption(t).startsWith(QLatin1String("Request type ("))) << t;
    }
    for (int uncaptioned : {156, 158, 165})
        EXPECT_EQ(sent.count(uncaptioned), 1u) << uncaptioned;
}
