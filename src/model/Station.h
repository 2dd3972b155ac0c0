#pragma once
// One measuring station of a task: its local position and the averaged GPS
// position of the measures taken there.

#include <string>
#include <utility>

namespace qv {

struct TStation {
    int Id = 0;                // station id in the project database
    int SpreadPositionId = 0;  // the spread position the station belongs to
    double PosX = 0;           // local position, metres
    double PosY = 0;
    double PosZ = 0;
    double Latitude = 0;       // degrees; 0 when no measure had a GPS fix
    double Longitude = 0;
    int PosQuality = 0;        // GPS quality; 0 when none
    std::string TimeStamp;     // the station's time as stored

    TStation() = default;
    TStation(int piId, int piSpreadPositionId, double pfPosX, double pfPosY, double pfPosZ, double pfLatitude,
             double pfLongitude, int piPosQuality, std::string psTimeStamp)
        : Id(piId), SpreadPositionId(piSpreadPositionId), PosX(pfPosX), PosY(pfPosY), PosZ(pfPosZ),
          Latitude(pfLatitude), Longitude(pfLongitude), PosQuality(piPosQuality), TimeStamp(std::move(psTimeStamp))
    {
    }
};

}  // namespace qv
