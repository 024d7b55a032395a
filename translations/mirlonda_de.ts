<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>AppDelegate</name>
    <message>
        <source>Error #0008. Application will exit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error #0009. Application will exit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; could not be opened.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It is not a video the media tool can read; choose another file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no video opened.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select an output folder to save the converted video.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Success</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video was converted successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Output Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It was saved as:
%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The frame at the position, with the chosen look.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drag the red handles to choose the part of the video to keep. From the keyboard: Space or Home/End picks a handle, Left and Right move it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click a thumbnail to use that preset.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Colour adjustments</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Open…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Save…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mirlonda Home Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Company Home Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Support Request</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position in the video, in percent of its duration.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time at the position</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kept range</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preset strip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scroll the presets</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Effect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open a video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save the converted video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset the settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replaces the effect and colour settings with the standard ones.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 on</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Switches the %1 adjustment on or off.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PresetStrip</name>
    <message>
        <source>sharpen blur</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sharpen intensity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>brush radius</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>colour levels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>edge threshold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>edge strength</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>brightness</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>contrast</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>gamma</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>exposure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>saturation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>red</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>green</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>blue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>vignette</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>light</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>View_Cut_Range</name>
    <message>
        <source>Keeps %1 % to %2 %; the %3 handle is picked.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>end</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>start</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>View_Presets_Thumbnails</name>
    <message>
        <source>Presets</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The 24 presets on the current frame. Left and Right move between them, Return applies one.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Window_Unique_Progress</name>
    <message>
        <source>Converting</source>
        <translation>Umwandlung</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Step %1 of %2: %3</source>
        <translation>Schritt %1 von %2: %3</translation>
    </message>
    <message>
        <source>filtering frame %1 of %2</source>
        <translation>Bild %1 von %2 wird gefiltert</translation>
    </message>
    <message>
        <source>Stopping after this step…</source>
        <translation>Wird nach diesem Schritt beendet …</translation>
    </message>
    <message>
        <source>Stopping now…</source>
        <translation>Wird jetzt beendet …</translation>
    </message>
    <message>
        <source>Preparing…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Progress of the step</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Whole conversion:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%p% done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Progress of the whole conversion</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Estimating the time left…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel the conversion</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>extracting the sound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>extracting the frames</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>listing the frames</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>filtering the frames</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>encoding the filtered frames</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>adding the sound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>writing the MP4 video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cutting the kept range</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (%2% done)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About %1 h %2 min left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About %1 h left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About 1 minute left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About %1 minutes left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About 1 second left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About %1 seconds left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop Now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop the conversion now</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>conversion</name>
    <message>
        <source>nothing can be written in %1 (%2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extracting the sound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extracting the frames</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filtering frame %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 could not be written (%2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filtering frame %1 of %2…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 could not be read as an image.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the effect gave no picture for %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Encoding the filtered frames</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adding the sound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Writing the MP4 video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cutting the kept range</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking the converted video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the written video cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saving the converted video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it could not be named %1 (%2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was not written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>

The media tool reported:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>

No video was written. The working files are kept in %1 for inspection.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the media tool could not be started.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the media tool stopped abnormally.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the media tool ended with status %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The converted video would be written over the source video itself (%1). Choose another output folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The video is shorter than one second, so it can only be converted whole, not trimmed. Open it again, which keeps all of it, and save.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This video is shorter than one second: it cannot be trimmed and is converted whole.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The kept range is shorter than one frame. Widen the range on the cut bar and save again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is not enough free disk space for the conversion: the frames need about %1 MB in %2, but only %3 MB are free. Free some space and save again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The chosen folder is the application&apos;s working folder (%1), which is emptied at every start and every conversion. Choose another output folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The video lies in the application&apos;s working folder (%1), which a conversion empties. Move the video to another folder, open it again and save.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no frame could be extracted from the video.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The converted video cannot be written in %1 (%2). Choose another output folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The video %1 can no longer be read: %2 Open it again or choose another video.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the media tool found no video in it.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>media</name>
    <message>
        <source>No media tool is set, so it could not be started. Install ffmpeg and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The media tool &quot;%1&quot; could not be started: %2. Check that ffmpeg is installed and can be run.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>could not create pipes: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>could not start %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>opening</name>
    <message>
        <source>Videos (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Problem</name>
    <message>
        <source>its folder cannot be created</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the lock file cannot be written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mirlonda is already running%1 and uses the working folder %2. Only one Mirlonda can run at a time: switch to the one that is running, or quit it and start Mirlonda again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mirlonda cannot make sure that it is the only one using its working folders: the lock file %1 cannot be created (%2). Check that you may write in that folder, then start Mirlonda again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The video file could not be found. It may have been moved or deleted; open it again from its new place.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file could not be read as a video (%1). It may be damaged, incomplete or not a video at all; choose another file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the media tool gave no reason</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file holds no video picture (only sound or other data). Choose a video file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no such file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a regular file (a folder)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a regular file (a named pipe)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a regular file (a device)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a regular file (a socket)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file cannot be read (permission denied)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be opened: %2. Mirlonda reads only ordinary video files; choose one.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The media tool &quot;ffmpeg&quot; was not found, so videos cannot be read or written.
Install it (on Debian or Ubuntu: sudo apt-get install ffmpeg) and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
The media tool did not finish within %1 seconds and was stopped - the file may be on a drive or share that does not answer
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
