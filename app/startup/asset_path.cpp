/*
 * Keeps asset paths in one buffer whose front is the executable's folder and whose tail is
 * rewritten for each asset. The build step finds the folder and must succeed first, because the
 * set step relies on its folder_length.
 */
#include "app/startup/asset_path.h"

#include "common/path.h"

const char *app_asset_path_build(app_asset_path *out, const taxi_platform_file_ops *files,
                                 const app_options *options)
{
    static const char cannot_locate[] = "Cannot locate assets.";
    if (!out || !files || !options || !options->scene_name)
        return cannot_locate;
    const int r = taxi_platform_executable_folder(files, out->path, &out->folder_length);
    if (r == TAXI_PLATFORM_NO_SEPARATOR)
        return cannot_locate;
    if (r != 0)
        return "Executable path is too long.";
    // folder_length - 1 is the index of the last separator. A length of 0 would wrap to the
    // largest size_t and be refused as well.
    if (out->folder_length - 1 >= TAXI_PLATFORM_FOLDER_SEPARATOR_LIMIT)
        return cannot_locate;
    char *tail = out->path + out->folder_length;
    const size_t room = sizeof(out->path) - out->folder_length;
    // The scene path is formatted even when a course replaces it, so a scene name that does not
    // fit fails a challenge run too.
    if (taxi_path_format(tail, room, "../assets/%s.qvm", options->scene_name) != 0)
        return cannot_locate;
    const char *course = nullptr;
    if (options->challenge_bound_drive_preview)
        course = "challenge5";
    else if (options->challenge_turn_drive_preview)
        course = "challenge4";
    else if (options->challenge_drift_drive_preview)
        course = "challenge3";
    // Not part of the chain above: with both the bound and flag options set, challenge5 is chosen
    // first and challenge1 replaces it.
    if (options->challenge_ball_drive_preview)
        course = "challenge2";
    if (options->challenge_flag_drive_preview)
        course = "challenge1";
    if (course && taxi_path_format(tail, room, "../assets/challenge-worlds/%s.qvm", course) != 0)
        return cannot_locate;
    return nullptr;
}

int app_asset_path_set(app_asset_path *path, const char *relative)
{
    // Keeps the subtraction below from wrapping and leaves at least one byte for the terminator.
    if (!path || !relative || path->folder_length >= sizeof(path->path))
        return -1;
    return taxi_path_format(path->path + path->folder_length, sizeof(path->path) - path->folder_length, "%s",
                            relative);
}
