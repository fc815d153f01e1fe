/*
 * Copies the stored options record, field by field, into a fresh RunSettings, together with the
 * global no-menu flag that lives outside that record. discBytes is not set here and keeps its
 * default of 0, a DVD-5. A caller changes its own copy, so flags or controls applied afterwards
 * never write back into the options record.
 */
#include "app/RunSettings.h"

namespace tl {

RunSettings StoredRunSettings()
{
    RunSettings settings;
    settings.videoFormat = Options.VideoFormat;
    settings.quality = Options.Quality;
    settings.videoAspect = Options.VideoAspect;
    settings.processPriority = Options.ProcessPriority;
    settings.useDirectShow = Options.UseDirectShow;
    settings.fitToDisc = Options.FitBitRateToDisc;
    settings.templateIndex = Options.TemplateIndex;
    settings.dvdLabel = Options.DVDLabel;
    settings.menuTitle = Options.MenuTitle;
    settings.noMenus = NoMenuDvd;
    settings.firstAudioOnly = Options.FirstAudioOnly;
    settings.conversionLanes = Options.TitlesAtOnce;
    settings.workDir = Options.TempDir;
    settings.resourcesDir = Options.ResourcesDir;
    settings.tools.transcoder = Options.TranscoderPath;
    settings.tools.stillStream = Options.StillStreamPath;
    settings.tools.videoEncoder = Options.VideoEncoderPath;
    settings.tools.muxer = Options.MuxerPath;
    settings.tools.subMuxer = Options.SubMuxerPath;
    settings.tools.dvdAuthor = Options.DvdAuthorPath;
    return settings;
}

} // namespace tl
