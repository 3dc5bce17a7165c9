/*
 * Lends the traffic update direct pointers into the passenger scene, so what it writes through the
 * link lands in the fare session at once, with nothing to copy back.
 */
#include "rules/fares/traffic_link.h"

int taxi_passenger_scene_traffic_link(taxi_passenger_scene *scene, taxi_traffic_fare_link *link)
{
    if (!scene || !link)
        return -1;
    // The link only borrows these fields, so the scene must outlive it.
    taxi_fare_session &f = scene->session;
    *link = {&scene->random, &f.trip.active, &f.result.combo, &f.tip_dollars,
             &f.tip_cents,   &f.trip.voice,  &scene->pickup.voice};
    return 0;
}

int taxi_traffic_game_update(taxi_traffic_actor *actors, uint64_t count, taxi_traffic_scene *scene,
                             taxi_vehicle *vehicle, taxi_passenger_scene *passengers)
{
    taxi_traffic_fare_link link;
    if (taxi_passenger_scene_traffic_link(passengers, &link) != 0)
        return -1;
    return taxi_traffic_link_update(actors, count, scene, vehicle, &link);
}
