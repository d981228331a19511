// The shipped regions against real postal codes: a public postcode of every UK post area
// and of every district code of the one-letter areas goes through a regional LIST of all
// eighteen regions and through STATIS on the REGIONS tab.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "store/store.h"
#include "tabs/regions/regions.h"
#include "tabs/tabs.h"
#include "tests/support/data_fixtures.h"
#include "tests/support/filebytes.h"
#include "tests/support/input.h"
#include "tests/support/regions_fixtures.h"
#include "tests/support/workdir.h"

namespace {
const std::string kData = QB_DATA_DIR;

// Public postcodes, most of them of well-known places: one for each two-letter post
// area, then one for each district code 1 to 9 of the one-letter areas (a code takes
// every district it begins: B71 is a B7 postcode). G9 is missing: its only district,
// G90, takes no public place.
constexpr const char* kPostcodes[] = {
    "AB10 1AB",  // Marischal College, Aberdeen
    "AL1 1BY",   // St Albans Cathedral
    "BA1 1LZ",   // Roman Baths, Bath
    "BB2 4JF",   // Ewood Park, Blackburn
    "BD8 7DY",   // Valley Parade, Bradford
    "BH7 7AF",   // Dean Court, Bournemouth
    "BL6 6JW",   // football ground, Horwich
    "BN1 1EE",   // Royal Pavilion, Brighton
    "BR1 3UH",   // Civic Centre, Bromley
    "BS3 2EJ",   // Ashton Gate, Bristol
    "BT1 5GS",   // City Hall, Belfast
    "CA1 1LL",   // Brunton Park, Carlisle
    "CB2 1ST",   // King's College, Cambridge
    "CF10 1NS",  // Principality Stadium, Cardiff
    "CH42 9PY",  // Prenton Park, Birkenhead
    "CM1 1QH",   // County Hall, Chelmsford
    "CO1 1TJ",   // Colchester Castle
    "CR0 1DG",   // Fairfield Halls, Croydon
    "CT1 2EH",   // Canterbury Cathedral
    "CV1 5AB",   // Coventry Cathedral
    "CW2 6EB",   // Gresty Road, Crewe
    "DA9 9ST",   // Bluewater, Greenhithe
    "DD1 4EZ",   // V&A, Dundee
    "DE24 8XL",  // Pride Park, Derby
    "DG2 9BA",   // Palmerston Park, Dumfries
    "DH1 3EH",   // Durham Cathedral
    "DL1 5QT",   // Town Hall, Darlington
    "DN4 5JW",   // football ground, Doncaster
    "DT1 1XA",   // Dorset Museum, Dorchester
    "DY1 4SQ",   // Black Country Museum, Dudley
    "EC4M 8AD",  // St Paul's Cathedral
    "EH1 2NG",   // Edinburgh Castle
    "EN1 3XA",   // Civic Centre, Enfield
    "EX1 1HS",   // Exeter Cathedral
    "FK1 4RS",   // Falkirk Wheel
    "FY1 4BJ",   // Blackpool Tower
    "GL1 2LR",   // Gloucester Cathedral
    "GU2 7UP",   // Guildford Cathedral
    "GY8 0DS",   // Guernsey Airport
    "HA9 0WS",   // Wembley Stadium
    "HD1 6PX",   // football ground, Huddersfield
    "HG1 5LA",   // Convention Centre, Harrogate
    "HP20 1UA",  // County Hall, Aylesbury
    "HR1 2NG",   // Hereford Cathedral
    "HS1 2BW",   // council offices, Stornoway
    "HU1 4DP",   // The Deep, Hull
    "HX1 1RE",   // Piece Hall, Halifax
    "IG1 1DD",   // Town Hall, Ilford
    "IM1 3PW",   // Tynwald, Douglas
    "IP1 2DA",   // Portman Road, Ipswich
    "IV2 3EG",   // Inverness Castle
    "JE1 1BY",   // Jersey Airport
    "KA1 2DP",   // Rugby Park, Kilmarnock
    "KT8 9AU",   // Hampton Court Palace
    "KW15 1JF",  // St Magnus Cathedral, Kirkwall
    "KY16 9SF",  // Old Course, St Andrews
    "LA1 1YJ",   // Lancaster Castle
    "LD2 3SY",   // Royal Welsh Showground, Builth Wells
    "LE2 7FL",   // football ground, Leicester
    "LL30 1BB",  // Venue Cymru, Llandudno
    "LN2 1PX",   // Lincoln Cathedral
    "LS11 0ES",  // Elland Road, Leeds
    "LU4 8AW",   // Kenilworth Road, Luton
    "ME1 1SX",   // Rochester Cathedral
    "MK1 1ST",   // Stadium MK, Milton Keynes
    "ML1 2QN",   // Fir Park, Motherwell
    "NE1 4ST",   // St James' Park, Newcastle
    "NG2 5FJ",   // City Ground, Nottingham
    "NN5 5QA",   // Sixfields, Northampton
    "NP19 0UU",  // Rodney Parade, Newport
    "NR1 1JE",   // Carrow Road, Norwich
    "NW8 8QN",   // Lord's
    "OL1 2PA",   // Boundary Park, Oldham
    "OX1 3BG",   // Bodleian Library, Oxford
    "PA3 2EJ",   // St Mirren Park, Paisley
    "PE1 1XS",   // Peterborough Cathedral
    "PH1 2SJ",   // McDiarmid Park, Perth
    "PL2 3DQ",   // Home Park, Plymouth
    "PO4 8RA",   // Fratton Park, Portsmouth
    "PR1 6RU",   // Deepdale, Preston
    "RG2 0FL",   // football ground, Reading
    "RH6 0NP",   // Gatwick Airport
    "RM1 3BD",   // Town Hall, Romford
    "SA1 2FA",   // football ground, Swansea
    "SE11 5SS",  // The Oval
    "SG1 2ET",   // Broadhall Way, Stevenage
    "SK3 9DD",   // Edgeley Park, Stockport
    "SL4 1NJ",   // Windsor Castle
    "SM1 1EA",   // Civic Offices, Sutton
    "SN1 2ED",   // County Ground, Swindon
    "SO14 5FP",  // St Mary's Stadium, Southampton
    "SP4 7DE",   // Stonehenge
    "SR5 1SU",   // Stadium of Light, Sunderland
    "SS2 6NQ",   // Roots Hall, Southend-on-Sea
    "ST4 4EG",   // football ground, Stoke-on-Trent
    "SW1A 1AA",  // Buckingham Palace
    "SY2 6ST",   // New Meadow, Shrewsbury
    "TA1 1JT",   // County Ground, Taunton
    "TD6 9LG",   // Melrose Abbey
    "TF1 6TF",   // Princess Royal Hospital, Telford
    "TN8 7NG",   // Hever Castle
    "TQ1 3PS",   // Plainmoor, Torquay
    "TR1 2AF",   // Truro Cathedral
    "TS3 6RS",   // Riverside Stadium, Middlesbrough
    "TW2 7BA",   // Twickenham Stadium
    "UB8 1UW",   // Civic Centre, Uxbridge
    "WA2 7NE",   // rugby ground, Warrington
    "WC1B 3DG",  // British Museum
    "WD18 0ER",  // Vicarage Road, Watford
    "WF1 1HG",   // Wakefield Cathedral
    "WN5 0UH",   // football ground, Wigan
    "WR1 2LA",   // Worcester Cathedral
    "WS1 4SA",   // Bescot Stadium, Walsall
    "WV1 4QR",   // Molineux, Wolverhampton
    "YO1 7HH",   // York Minster
    "ZE1 0HB",   // Town Hall, Lerwick
    "B1 2ND",    // Library of Birmingham
    "B2 4QA",    // New Street station, Birmingham
    "B3 2QB",    // St Philip's Cathedral, Birmingham
    "B4 7ET",    // Aston University, Birmingham
    "B5 4BU",    // Bullring, Birmingham
    "B6 6HE",    // Villa Park, Birmingham
    "B71 4LF",   // The Hawthorns, West Bromwich
    "B8 1BG",    // Saltley, Birmingham
    "B9 4RL",    // St Andrew's, Birmingham
    "E1 7QX",    // Whitechapel Gallery
    "E2 8EA",    // Museum of the Home, Hoxton
    "E3 3DU",    // Three Mills, Bow
    "E4 7QH",    // Queen Elizabeth's Hunting Lodge, Chingford
    "E5 9EF",    // Springfield Park, Clapton
    "E6 2RP",    // Town Hall, East Ham
    "E7 9PU",    // West Ham Park, Forest Gate
    "E8 1EA",    // Town Hall, Hackney
    "E9 6JQ",    // Sutton House, Homerton
    "G1 3AH",    // Gallery of Modern Art, Glasgow
    "G2 1DU",    // City Chambers, Glasgow
    "G3 8AG",    // Kelvingrove, Glasgow
    "G4 0QZ",    // Glasgow Cathedral
    "G51 1EA",   // Science Centre, Glasgow
    "G68 9NE",   // Broadwood Stadium, Cumbernauld
    "G76 9HR",   // Museum of Rural Life, East Kilbride
    "G84 9AJ",   // Hill House, Helensburgh
    "L1 8JQ",    // Liverpool ONE
    "L2 3SW",    // Town Hall, Liverpool
    "L3 1HU",    // Royal Liver Building, Liverpool
    "L4 0TH",    // Anfield, Liverpool
    "L5 0RS",    // Everton Library, Liverpool
    "L69 3BX",   // University of Liverpool
    "L7 8XP",    // Royal Liverpool University Hospital
    "L8 7SS",    // Women's Hospital, Liverpool
    "L9 5AS",    // Aintree Racecourse
    "M1 6FT",    // Palace Theatre, Manchester
    "M2 3JL",    // Art Gallery, Manchester
    "M3 1SX",    // Manchester Cathedral
    "M40 0FF",   // Charlestown, Manchester
    "M50 3AZ",   // The Lowry, Salford Quays
    "M60 2LA",   // Town Hall, Manchester
    "M7 4ZH",    // Broughton, Salford
    "M8 8EP",    // Cheetham Hill, Manchester
    "M90 1QX",   // Manchester Airport
    "N1 2UD",    // Town Hall, Islington
    "N2 9PJ",    // Phoenix Cinema, East Finchley
    "N3 3QE",    // Stephens House, Finchley
    "N4 3JP",    // Park Theatre, Finsbury Park
    "N5 1BU",    // Emirates Stadium, Holloway
    "N6 6PJ",    // Highgate Cemetery
    "N7 8TT",    // Pentonville, Holloway
    "N8 9JJ",    // Town Hall, Hornsey
    "N9 0TZ",    // Edmonton Green
    "S1 2HH",    // Town Hall, Sheffield
    "S2 4SU",    // Bramall Lane, Sheffield
    "S3 8RY",    // Kelham Island Museum, Sheffield
    "S41 8NZ",   // football ground, Chesterfield
    "S5 7AU",    // Northern General Hospital, Sheffield
    "S6 1SW",    // Hillsborough, Sheffield
    "S71 1ET",   // Oakwell, Barnsley
    "S80 3AZ",   // Clumber Park, Worksop
    "S9 1EP",    // Meadowhall, Sheffield
    "W1A 1AB",   // Selfridges, Oxford Street
    "W2 1HQ",    // Paddington station
    "W3 8LQ",    // Gunnersbury Park, Acton
    "W4 2RP",    // Chiswick House
    "W5 5EP",    // Ealing Studios
    "W6 9QH",    // Eventim Apollo, Hammersmith
    "W7 3BL",    // Hanwell
    "W8 4PX",    // Kensington Palace
    "W9 2LG",    // Maida Vale Studios
};
constexpr int kCount = sizeof kPostcodes / sizeof kPostcodes[0];

std::string areaCode(const char* post) { return std::string(post, 2); }

// The regions of the shipped file (by its documented columns) that hold a code.
std::vector<int> regionsHolding(const std::vector<std::pair<std::string, std::vector<std::string>>>& regions,
                                const std::string& code) {
  std::vector<int> out;
  for (int i = 0; i < static_cast<int>(regions.size()); ++i)
    if (std::count(regions[i].second.begin(), regions[i].second.end(), code) > 0) out.push_back(i);
  return out;
}

// The shipped regions file in a fresh store holding one record per postcode, record r
// live when live(r); the program started and its REGIONS tab shown.
template <class Live> void startWith(Live live) {
  std::vector<TestRec> recs;
  for (int r = 1; r <= kCount; ++r) recs.push_back(area(kPostcodes[r - 1], !live(r)));
  writeRecords(recs);
  writeFile("geo/regions.txt", readFile(kData + "/regions.txt"));
  closeOpenStore(shellApp());
  startShell();
  click(258, 25);
}
}  // namespace

TEST(ShippedRegions, TheTableHoldsEveryPostAreaAndEveryDistrictCodeOnce) {
  std::set<std::string> codes;
  int twoLetter = 0;
  for (const char* p : kPostcodes) {
    EXPECT_TRUE(codes.insert(areaCode(p)).second) << p;
    twoLetter += p[1] >= 'A' && p[1] <= 'Z';
  }
  EXPECT_EQ(twoLetter, 116);
  for (char letter : std::string("BEGLMNSW"))
    for (char d = '1'; d <= '9'; ++d) {
      if (letter == 'G' && d == '9') continue;
      EXPECT_EQ(codes.count(std::string{letter, d}), 1u) << letter << d;
    }
  EXPECT_EQ(kCount, 116 + 8 * 9 - 1);
}

TEST(ShippedRegions, EveryPostcodeIsListedOnceAndCountedInOneRegion) {
  TabPages& pages = shellPages();
  auto regions = regionLines(readFile(kData + "/regions.txt"));
  ASSERT_EQ(regions.size(), 18u);
  for (const char* p : kPostcodes) EXPECT_EQ(regionsHolding(regions, areaCode(p)).size(), 1u) << p;

  // LIST with all regions selected: every record exactly once.
  {
    Workdir w;
    writeEmptyStore();
    startWith([](int) { return true; });
    click(30 + 57, 370);  // SHOW ALL
    ASSERT_EQ(pages.regions.sets[0], kAllRegions);
    click(30, 370);  // LIST
    std::string dat = readFile("geo/geolst0.dat");
    ASSERT_EQ(dat.size(), 4u * (kCount + 1));
    EXPECT_EQ(bytesAt("geo/geolst0.dat", 0, 4), be32(kCount + 1));
    std::vector<int> listed;
    for (int j = 1; j <= kCount; ++j) {
      const unsigned char* b = reinterpret_cast<const unsigned char*>(dat.data()) + 4 * j;
      listed.push_back(b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3]);
    }
    std::sort(listed.begin(), listed.end());
    for (int r = 1; r <= kCount; ++r) EXPECT_EQ(listed[r - 1], r);
  }

  // STATIS, in two halves of at most 100 live records: with so few a percentage stands
  // for one count only, so each region's share is checked before rounding, and the
  // shares of all regions add up to the whole.
  for (int half = 0; half < 2; ++half) {
    SCOPED_TRACE(half);
    Workdir w;
    writeEmptyStore();
    auto live = [half](int r) { return (r <= kCount / 2) == (half == 0); };
    startWith(live);
    click(30 + 57 * 6, 370);  // STATIS
    int liveCount = 0, counted = 0;
    std::vector<int> want(kRegions, 0);
    for (int r = 1; r <= kCount; ++r) {
      if (!live(r)) continue;
      ++liveCount;
      for (int i : regionsHolding(regions, areaCode(kPostcodes[r - 1]))) ++want[i];
    }
    ASSERT_LE(liveCount, 100);
    for (int i = 0; i < kRegions; ++i) {
      counted += want[i];
      EXPECT_EQ(pages.regions.shares[i], std::min(99, want[i] * 100 / liveCount)) << regions[i].first;
    }
    EXPECT_EQ(counted, liveCount);
  }
}
