<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>About</name>
    <message>
        <source>No media tool (ffmpeg) was found: install the ffmpeg package to open and save videos.</source>
        <translation>Es wurde kein Medienwerkzeug (ffmpeg) gefunden: Installieren Sie das Paket ffmpeg, um Videos zu öffnen und zu speichern.</translation>
    </message>
    <message>
        <source>Media tool: %1 (%2).</source>
        <translation>Medienwerkzeug: %1 (%2).</translation>
    </message>
    <message>
        <source>Media tool: %1.</source>
        <translation>Medienwerkzeug: %1.</translation>
    </message>
    <message>
        <source>Mirlonda %1 turns ordinary videos into cartoon-styled ones.</source>
        <translation>Mirlonda %1 macht aus gewöhnlichen Videos solche im Cartoon-Stil.</translation>
    </message>
    <message>
        <source>Licences: Mirlonda is proprietary software; see the licence it came with. It is built with Qt %1, used under the GNU Lesser General Public License version 3. Videos are read and written by ffmpeg, a separate program under the GNU Lesser General Public License version 2.1 or later (or the GNU General Public License version 2 or later, in builds that include its GPL parts), which Mirlonda runs and does not contain.</source>
        <translation>Lizenzen: Mirlonda ist proprietäre Software; es gilt die Lizenz, mit der Sie es erhalten haben. Es ist mit Qt %1 gebaut, das unter der GNU Lesser General Public License Version 3 verwendet wird. Videos werden von ffmpeg gelesen und geschrieben, einem eigenständigen Programm unter der GNU Lesser General Public License Version 2.1 oder später (oder der GNU General Public License Version 2 oder später, in Fassungen mit ihren GPL-Teilen), das Mirlonda ausführt, aber nicht enthält.</translation>
    </message>
</context>
<context>
    <name>AppDelegate</name>
    <message>
        <source>Error #0008. Application will exit.</source>
        <translation>Fehler #0008. Die Anwendung wird beendet.</translation>
    </message>
    <message>
        <source>Error #0009. Application will exit.</source>
        <translation>Fehler #0009. Die Anwendung wird beendet.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>&quot;%1&quot; could not be opened.</source>
        <translation>„%1“ konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>It is not a video the media tool can read; choose another file.</source>
        <translation>Es ist kein Video, das das Medienwerkzeug lesen kann; wählen Sie eine andere Datei.</translation>
    </message>
    <message>
        <source>There is no video opened.</source>
        <translation>Es ist kein Video geöffnet.</translation>
    </message>
    <message>
        <source>Select an output folder to save the converted video.</source>
        <translation>Wählen Sie einen Zielordner für das umgewandelte Video.</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>Erfolg</translation>
    </message>
    <message>
        <source>Video was converted successfully.</source>
        <translation>Das Video wurde erfolgreich umgewandelt.</translation>
    </message>
    <message>
        <source>Open Output Folder</source>
        <translation>Zielordner öffnen</translation>
    </message>
    <message>
        <source>It was saved as:
%1</source>
        <translation>Es wurde gespeichert als:
%1</translation>
    </message>
    <message>
        <source>Open another video?</source>
        <translation>Ein anderes Video öffnen?</translation>
    </message>
    <message>
        <source>&quot;%1&quot; was opened from outside while a video is being converted. Opening it stops the conversion; what it wrote so far is not kept.</source>
        <translation>„%1“ wurde von außen geöffnet, während ein Video umgewandelt wird. Wenn Sie es öffnen, wird die Umwandlung abgebrochen; was sie bisher geschrieben hat, wird nicht behalten.</translation>
    </message>
    <message>
        <source>Keep Converting</source>
        <translation>Weiter umwandeln</translation>
    </message>
    <message>
        <source>Stop and Open</source>
        <translation>Abbrechen und öffnen</translation>
    </message>
    <message>
        <source>The folder could not be shown: no file manager is set up to open folders. The video is there all the same.</source>
        <translation>Der Ordner konnte nicht angezeigt werden: Es ist keine Dateiverwaltung zum Öffnen von Ordnern eingerichtet. Das Video liegt trotzdem dort.</translation>
    </message>
    <message>
        <source>No recent videos</source>
        <translation>Keine zuletzt geöffneten Videos</translation>
    </message>
    <message>
        <source>Clear the List</source>
        <translation>Liste leeren</translation>
    </message>
    <message>
        <source>Checking the video and the room for the working files…</source>
        <translation>Das Video und der Platz für die Arbeitsdateien werden geprüft …</translation>
    </message>
    <message>
        <source>About Mirlonda</source>
        <translation>Über Mirlonda</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>The frame at the position, with the chosen look.</source>
        <translation>Das Bild an der Position, im gewählten Stil.</translation>
    </message>
    <message>
        <source>Click a thumbnail to use that preset.</source>
        <translation>Klicken Sie auf ein Vorschaubild, um diese Voreinstellung zu verwenden.</translation>
    </message>
    <message>
        <source>Open…</source>
        <translation>Öffnen …</translation>
    </message>
    <message>
        <source>Save…</source>
        <translation>Speichern …</translation>
    </message>
    <message>
        <source>Colour adjustments</source>
        <translation>Farbanpassungen</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Open…</source>
        <translation>Ö&amp;ffnen …</translation>
    </message>
    <message>
        <source>&amp;Save…</source>
        <translation>&amp;Speichern …</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Mirlonda Home Page</source>
        <translation>Mirlonda-Webseite</translation>
    </message>
    <message>
        <source>Company Home Page</source>
        <translation>Webseite des Herstellers</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>Datenschutzerklärung</translation>
    </message>
    <message>
        <source>Support Request</source>
        <translation>Supportanfrage</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Position in the video, in percent of its duration.</source>
        <translation>Position im Video, in Prozent seiner Dauer.</translation>
    </message>
    <message>
        <source>Time at the position</source>
        <translation>Zeit an der Position</translation>
    </message>
    <message>
        <source>Kept range</source>
        <translation>Behaltener Bereich</translation>
    </message>
    <message>
        <source>Preset strip</source>
        <translation>Leiste der Voreinstellungen</translation>
    </message>
    <message>
        <source>Scroll the presets</source>
        <translation>Voreinstellungen blättern</translation>
    </message>
    <message>
        <source>Effect</source>
        <translation>Effekt</translation>
    </message>
    <message>
        <source>Open a video</source>
        <translation>Ein Video öffnen</translation>
    </message>
    <message>
        <source>Save the converted video</source>
        <translation>Das umgewandelte Video speichern</translation>
    </message>
    <message>
        <source>Reset the settings</source>
        <translation>Die Einstellungen zurücksetzen</translation>
    </message>
    <message>
        <source>Replaces the effect and colour settings with the standard ones.</source>
        <translation>Ersetzt die Effekt- und Farbeinstellungen durch die Standardwerte.</translation>
    </message>
    <message>
        <source>%1 value</source>
        <translation>Wert von %1</translation>
    </message>
    <message>
        <source>%1 on</source>
        <translation>%1 an</translation>
    </message>
    <message>
        <source>Switches the %1 adjustment on or off.</source>
        <translation>Schaltet die Anpassung %1 ein oder aus.</translation>
    </message>
    <message>
        <source>Opened video: %1</source>
        <translation>Geöffnetes Video: %1</translation>
    </message>
    <message>
        <source>No video opened</source>
        <translation>Kein Video geöffnet</translation>
    </message>
    <message>
        <source>Drag the red handles to choose the part of the video to keep. From the keyboard: Space or Home/End picks a handle, Left and Right move it by a frame, Shift with them (or Page Up/Down) by a second.</source>
        <translation>Ziehen Sie die roten Griffe, um den Teil des Videos zu wählen, der behalten wird. Mit der Tastatur: Leertaste oder Pos1/Ende wählt einen Griff, Links und Rechts verschieben ihn um ein Bild, zusammen mit Umschalt (oder Bild auf/ab) um eine Sekunde.</translation>
    </message>
    <message>
        <source>%1 (%2 %)</source>
        <translation>%1 (%2 %)</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>&amp;Zuletzt geöffnet</translation>
    </message>
    <message>
        <source>&amp;About Mirlonda</source>
        <translation>Ü&amp;ber Mirlonda</translation>
    </message>
</context>
<context>
    <name>PresetStrip</name>
    <message>
        <source>no effect</source>
        <translation>kein Effekt</translation>
    </message>
    <message>
        <source>%1 on</source>
        <translation>%1 an</translation>
    </message>
    <message>
        <source>%1 off</source>
        <translation>%1 aus</translation>
    </message>
    <message>
        <source>%1 %2 (standard %3)</source>
        <translation>%1 %2 (Standard %3)</translation>
    </message>
    <message>
        <source>standard colours</source>
        <translation>Standardfarben</translation>
    </message>
    <message>
        <source>Preset %1: %2, %3</source>
        <translation>Voreinstellung %1: %2, %3</translation>
    </message>
</context>
<context>
    <name>Problem</name>
    <message>
        <source>its folder cannot be created</source>
        <translation>sein Ordner kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>Zugriff verweigert</translation>
    </message>
    <message>
        <source>the lock file cannot be written</source>
        <translation>die Sperrdatei kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Mirlonda is already running%1 and uses the working folder %2. Only one Mirlonda can run at a time: switch to the one that is running, or quit it and start Mirlonda again.</source>
        <translation>Mirlonda läuft bereits%1 und verwendet den Arbeitsordner %2. Es kann nur ein Mirlonda zugleich laufen: Wechseln Sie zu dem laufenden, oder beenden Sie es und starten Sie Mirlonda erneut.</translation>
    </message>
    <message>
        <source>Mirlonda cannot make sure that it is the only one using its working folders: the lock file %1 cannot be created (%2). Check that you may write in that folder, then start Mirlonda again.</source>
        <translation>Mirlonda kann nicht sicherstellen, dass es als einziges seine Arbeitsordner verwendet: Die Sperrdatei %1 kann nicht angelegt werden (%2). Prüfen Sie, ob Sie in diesem Ordner schreiben dürfen, und starten Sie Mirlonda dann erneut.</translation>
    </message>
    <message>
        <source>The video file could not be found. It may have been moved or deleted; open it again from its new place.</source>
        <translation>Die Videodatei wurde nicht gefunden. Sie wurde vielleicht verschoben oder gelöscht; öffnen Sie sie erneut an ihrem neuen Ort.</translation>
    </message>
    <message>
        <source>The file could not be read as a video (%1). It may be damaged, incomplete or not a video at all; choose another file.</source>
        <translation>Die Datei konnte nicht als Video gelesen werden (%1). Sie ist vielleicht beschädigt, unvollständig oder gar kein Video; wählen Sie eine andere Datei.</translation>
    </message>
    <message>
        <source>the media tool gave no reason</source>
        <translation>das Medienwerkzeug nannte keinen Grund</translation>
    </message>
    <message>
        <source>The file holds no video picture (only sound or other data). Choose a video file.</source>
        <translation>Die Datei enthält kein Videobild (nur Ton oder andere Daten). Wählen Sie eine Videodatei.</translation>
    </message>
    <message>
        <source>no such file</source>
        <translation>keine solche Datei</translation>
    </message>
    <message>
        <source>not a regular file (a folder)</source>
        <translation>keine gewöhnliche Datei (ein Ordner)</translation>
    </message>
    <message>
        <source>not a regular file (a named pipe)</source>
        <translation>keine gewöhnliche Datei (eine benannte Pipe)</translation>
    </message>
    <message>
        <source>not a regular file (a device)</source>
        <translation>keine gewöhnliche Datei (ein Gerät)</translation>
    </message>
    <message>
        <source>not a regular file (a socket)</source>
        <translation>keine gewöhnliche Datei (ein Socket)</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>the file cannot be read (permission denied)</source>
        <translation>die Datei kann nicht gelesen werden (Zugriff verweigert)</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be opened: %2. Choose another video file.</source>
        <translation>„%1“ kann nicht geöffnet werden: %2. Wählen Sie eine andere Videodatei.</translation>
    </message>
    <message>
        <source>The media tool &quot;ffmpeg&quot; was not found, so videos cannot be read or written.
Install it (on Debian or Ubuntu: sudo apt-get install ffmpeg) and try again.</source>
        <translation>Das Medienwerkzeug „ffmpeg“ wurde nicht gefunden, daher können Videos weder gelesen noch geschrieben werden.
Installieren Sie es (unter Debian oder Ubuntu: sudo apt-get install ffmpeg) und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source> (process %1)</source>
        <translation> (Prozess %1)</translation>
    </message>
    <message>
        <source>%1 GB</source>
        <translation>%1 GB</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>The media tool %1 %2, so the file could not be read. This is a fault of the tool or of the system, not of the video; try again, or update ffmpeg.</source>
        <translation>Das Medienwerkzeug %1 %2, daher konnte die Datei nicht gelesen werden. Das ist ein Fehler des Werkzeugs oder des Systems, nicht des Videos; versuchen Sie es erneut, oder aktualisieren Sie ffmpeg.</translation>
    </message>
    <message>
        <source>The video&apos;s frames (%1) are too large for the memory this conversion may use: it needs about %2, but only %3 are available (%4). Convert a smaller copy of the video, or run it where more memory is available.</source>
        <translation>Die Bilder des Videos (%1) sind zu groß für den Speicher, den diese Umwandlung verwenden darf: Sie braucht etwa %2, verfügbar sind aber nur %3 (%4). Wandeln Sie eine kleinere Kopie des Videos um, oder führen Sie sie dort aus, wo mehr Speicher verfügbar ist.</translation>
    </message>
    <message>
        <source>The media tool &quot;ffprobe&quot; was not found beside ffmpeg (looked for %1), so videos cannot be read.
Install it with ffmpeg (on Debian or Ubuntu the ffmpeg package holds both: sudo apt-get install ffmpeg) and try again.</source>
        <translation>Das Medienwerkzeug „ffprobe“ wurde neben ffmpeg nicht gefunden (gesucht: %1), daher können Videos nicht gelesen werden.
Installieren Sie es zusammen mit ffmpeg (unter Debian oder Ubuntu enthält das Paket ffmpeg beide: sudo apt-get install ffmpeg) und versuchen Sie es erneut.</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>Cartoon</source>
        <translation>Cartoon</translation>
    </message>
    <message>
        <source>Toon</source>
        <translation>Toon</translation>
    </message>
    <message>
        <source>Sketch</source>
        <translation>Skizze</translation>
    </message>
    <message>
        <source>Sharpen blur</source>
        <translation>Schärfungsradius</translation>
    </message>
    <message>
        <source>Sharpen intensity</source>
        <translation>Schärfungsstärke</translation>
    </message>
    <message>
        <source>Brush radius</source>
        <translation>Pinselradius</translation>
    </message>
    <message>
        <source>Colour levels</source>
        <translation>Farbstufen</translation>
    </message>
    <message>
        <source>Edge threshold</source>
        <translation>Kantenschwelle</translation>
    </message>
    <message>
        <source>Edge strength</source>
        <translation>Kantenstärke</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Gamma</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>Belichtung</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Sättigung</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rot</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Grün</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Blau</translation>
    </message>
    <message>
        <source>Vignette</source>
        <translation>Vignette</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Licht</translation>
    </message>
</context>
<context>
    <name>View_Cut_Range</name>
    <message>
        <source>end</source>
        <translation>End</translation>
    </message>
    <message>
        <source>start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>%1 – %2</source>
        <translation>%1 – %2</translation>
    </message>
    <message>
        <source>End %1</source>
        <translation>Ende %1</translation>
    </message>
    <message>
        <source>Start %1</source>
        <translation>Anfang %1</translation>
    </message>
    <message>
        <source>Keeps %1</source>
        <translation>Behält %1</translation>
    </message>
    <message>
        <source>Keeps %1; the %2 handle is picked.</source>
        <translation>Behält %1; der %2griff ist gewählt.</translation>
    </message>
</context>
<context>
    <name>View_Presets_Thumbnails</name>
    <message>
        <source>Presets</source>
        <translation>Voreinstellungen</translation>
    </message>
    <message>
        <source>The 24 presets on the current frame. Left and Right move between them, Return applies one.</source>
        <translation>Die 24 Voreinstellungen auf dem aktuellen Bild. Links und Rechts wechseln zwischen ihnen, die Eingabetaste wendet eine an.</translation>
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
        <source>Stopping after this step…</source>
        <translation>Wird nach diesem Schritt beendet …</translation>
    </message>
    <message>
        <source>Stopping now…</source>
        <translation>Wird jetzt beendet …</translation>
    </message>
    <message>
        <source>Preparing…</source>
        <translation>Wird vorbereitet …</translation>
    </message>
    <message>
        <source>Progress of the step</source>
        <translation>Fortschritt des Schritts</translation>
    </message>
    <message>
        <source>Whole conversion:</source>
        <translation>Gesamte Umwandlung:</translation>
    </message>
    <message>
        <source>%p% done</source>
        <translation>%p % erledigt</translation>
    </message>
    <message>
        <source>Progress of the whole conversion</source>
        <translation>Fortschritt der gesamten Umwandlung</translation>
    </message>
    <message>
        <source>Estimating the time left…</source>
        <translation>Die Restzeit wird geschätzt …</translation>
    </message>
    <message>
        <source>Cancel the conversion</source>
        <translation>Die Umwandlung abbrechen</translation>
    </message>
    <message>
        <source>%1 (%2% done)</source>
        <translation>%1 (%2 % erledigt)</translation>
    </message>
    <message>
        <source>About %1 h %2 min left</source>
        <translation>Noch etwa %1 h %2 min</translation>
    </message>
    <message>
        <source>About %1 h left</source>
        <translation>Noch etwa %1 h</translation>
    </message>
    <message>
        <source>About 1 minute left</source>
        <translation>Noch etwa 1 Minute</translation>
    </message>
    <message>
        <source>About 1 second left</source>
        <translation>Noch etwa 1 Sekunde</translation>
    </message>
    <message>
        <source>Stop Now</source>
        <translation>Sofort beenden</translation>
    </message>
    <message>
        <source>Stop the conversion now</source>
        <translation>Die Umwandlung sofort beenden</translation>
    </message>
    <message numerus="yes">
        <source>About %n minutes left</source>
        <translation>
            <numerusform>Noch etwa %n Minute</numerusform>
            <numerusform>Noch etwa %n Minuten</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>About %n seconds left</source>
        <translation>
            <numerusform>Noch etwa %n Sekunde</numerusform>
            <numerusform>Noch etwa %n Sekunden</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>conversion</name>
    <message>
        <source>nothing can be written in %1 (%2).</source>
        <translation>in %1 kann nichts geschrieben werden (%2).</translation>
    </message>
    <message>
        <source>%1 is not a file but a link, a folder or a device; nothing is written through it or over it. Remove it, or choose another output folder.</source>
        <translation>%1 ist keine Datei, sondern eine Verknüpfung, ein Ordner oder ein Gerät; dadurch oder darüber wird nichts geschrieben. Entfernen Sie es, oder wählen Sie einen anderen Ausgabeordner.</translation>
    </message>
    <message>
        <source>Extracting the sound</source>
        <translation>Der Ton wird herausgelöst</translation>
    </message>
    <message>
        <source>Extracting the frames</source>
        <translation>Die Bilder werden herausgelöst</translation>
    </message>
    <message>
        <source>Filtering frame %1</source>
        <translation>Bild %1 wird gefiltert</translation>
    </message>
    <message>
        <source>%1 could not be written (%2).</source>
        <translation>%1 konnte nicht geschrieben werden (%2).</translation>
    </message>
    <message>
        <source>%1 (frames %2 to %3)</source>
        <translation>%1 (Bilder %2 bis %3)</translation>
    </message>
    <message>
        <source>only %1 of its %2 frames could be read.</source>
        <translation>nur %1 seiner %2 Bilder konnten gelesen werden.</translation>
    </message>
    <message>
        <source>%1 could not be read as an image.</source>
        <translation>%1 konnte nicht als Bild gelesen werden.</translation>
    </message>
    <message>
        <source>the effect gave no picture for %1.</source>
        <translation>der Effekt lieferte kein Bild für %1.</translation>
    </message>
    <message>
        <source>Encoding the filtered frames</source>
        <translation>Die gefilterten Bilder werden kodiert</translation>
    </message>
    <message>
        <source>Adding the sound</source>
        <translation>Der Ton wird hinzugefügt</translation>
    </message>
    <message>
        <source>Writing the MP4 video</source>
        <translation>Das MP4-Video wird geschrieben</translation>
    </message>
    <message>
        <source>Cutting the kept range</source>
        <translation>Der behaltene Bereich wird geschnitten</translation>
    </message>
    <message>
        <source>Checking the converted video</source>
        <translation>Das umgewandelte Video wird geprüft</translation>
    </message>
    <message>
        <source>the written video cannot be read.</source>
        <translation>das geschriebene Video kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Saving the converted video</source>
        <translation>Das umgewandelte Video wird gespeichert</translation>
    </message>
    <message>
        <source>it could not be named %1 (%2).</source>
        <translation>es konnte nicht %1 genannt werden (%2).</translation>
    </message>
    <message>
        <source>%1 was not written.</source>
        <translation>%1 wurde nicht geschrieben.</translation>
    </message>
    <message>
        <source>%1 is not a file.</source>
        <translation>%1 ist keine Datei.</translation>
    </message>
    <message>
        <source>%1 is empty.</source>
        <translation>%1 ist leer.</translation>
    </message>
    <message>
        <source>

The media tool reported:
</source>
        <translation>

Das Medienwerkzeug meldete:
</translation>
    </message>
    <message>
        <source>

No video was written. The working files are kept in %1 for inspection.</source>
        <translation>

Es wurde kein Video geschrieben. Die Arbeitsdateien bleiben zur Prüfung in %1.</translation>
    </message>
    <message>
        <source>the media tool could not be started.</source>
        <translation>das Medienwerkzeug konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>the media tool ended with status %1.</source>
        <translation>das Medienwerkzeug endete mit dem Status %1.</translation>
    </message>
    <message>
        <source>The converted video would be written over the source video itself (%1). Choose another output folder.</source>
        <translation>Das umgewandelte Video würde das Ausgangsvideo selbst überschreiben (%1). Wählen Sie einen anderen Zielordner.</translation>
    </message>
    <message>
        <source>The video is shorter than one second, so it can only be converted whole, not trimmed. Open it again, which keeps all of it, and save.</source>
        <translation>Das Video ist kürzer als eine Sekunde und kann daher nur ganz umgewandelt, nicht gekürzt werden. Öffnen Sie es erneut, wodurch es ganz behalten wird, und speichern Sie.</translation>
    </message>
    <message>
        <source>This video is shorter than one second: it cannot be trimmed and is converted whole.</source>
        <translation>Dieses Video ist kürzer als eine Sekunde: Es kann nicht gekürzt werden und wird ganz umgewandelt.</translation>
    </message>
    <message>
        <source>The kept range is shorter than one frame. Widen the range on the cut bar and save again.</source>
        <translation>Der behaltene Bereich ist kürzer als ein Bild. Vergrößern Sie den Bereich auf der Schnittleiste und speichern Sie erneut.</translation>
    </message>
    <message>
        <source>The chosen folder is the application&apos;s working folder (%1), which is emptied at every start and every conversion. Choose another output folder.</source>
        <translation>Der gewählte Ordner ist der Arbeitsordner der Anwendung (%1), der bei jedem Start und jeder Umwandlung geleert wird. Wählen Sie einen anderen Zielordner.</translation>
    </message>
    <message>
        <source>The video lies in the application&apos;s working folder (%1), which a conversion empties. Move the video to another folder, open it again and save.</source>
        <translation>Das Video liegt im Arbeitsordner der Anwendung (%1), den eine Umwandlung leert. Verschieben Sie das Video in einen anderen Ordner, öffnen Sie es erneut und speichern Sie.</translation>
    </message>
    <message>
        <source>no frame could be extracted from the video.</source>
        <translation>aus dem Video konnte kein Bild herausgelöst werden.</translation>
    </message>
    <message>
        <source>The converted video cannot be written in %1 (%2). Choose another output folder.</source>
        <translation>Das umgewandelte Video kann nicht in %1 geschrieben werden (%2). Wählen Sie einen anderen Zielordner.</translation>
    </message>
    <message>
        <source>The video %1 can no longer be read: %2 Open it again or choose another video.</source>
        <translation>Das Video %1 kann nicht mehr gelesen werden: %2 Öffnen Sie es erneut oder wählen Sie ein anderes Video.</translation>
    </message>
    <message>
        <source>the media tool found no video in it.</source>
        <translation>das Medienwerkzeug fand darin kein Video.</translation>
    </message>
    <message>
        <source>the media tool could not finish writing its output.</source>
        <translation>das Medienwerkzeug konnte seine Ausgabe nicht fertig schreiben.</translation>
    </message>
    <message>
        <source>There is not enough free disk space for the conversion: its working files need about %1 MB in %2, but only %3 MB are free. Free some space and save again.</source>
        <translation>Für die Umwandlung ist nicht genug Speicherplatz frei: Ihre Arbeitsdateien brauchen etwa %1 MB in %2, frei sind aber nur %3 MB. Schaffen Sie Platz und speichern Sie erneut.</translation>
    </message>
    <message>
        <source>extracting the sound</source>
        <translation>beim Herauslösen des Tons</translation>
    </message>
    <message>
        <source>extracting the frames</source>
        <translation>beim Herauslösen der Bilder</translation>
    </message>
    <message>
        <source>listing the frames</source>
        <translation>beim Auflisten der Bilder</translation>
    </message>
    <message>
        <source>Listing the frames</source>
        <translation>Die Bilder werden aufgelistet</translation>
    </message>
    <message>
        <source>filtering the frames</source>
        <translation>beim Filtern der Bilder</translation>
    </message>
    <message>
        <source>Filtering the frames</source>
        <translation>Die Bilder werden gefiltert</translation>
    </message>
    <message>
        <source>encoding the filtered frames</source>
        <translation>beim Kodieren der gefilterten Bilder</translation>
    </message>
    <message>
        <source>adding the sound</source>
        <translation>beim Hinzufügen des Tons</translation>
    </message>
    <message>
        <source>writing the MP4 video</source>
        <translation>beim Schreiben des MP4-Videos</translation>
    </message>
    <message>
        <source>cutting the kept range</source>
        <translation>beim Schneiden des behaltenen Bereichs</translation>
    </message>
    <message>
        <source>filtering frame %1 of %2</source>
        <translation>beim Filtern von Bild %1 von %2</translation>
    </message>
    <message>
        <source>Step %1 of %2: %3</source>
        <translation>Schritt %1 von %2: %3</translation>
    </message>
    <message>
        <source>ffmpeg %1.</source>
        <translation>ffmpeg %1.</translation>
    </message>
    <message>
        <source>the media tool was stopped.</source>
        <translation>das Medienwerkzeug wurde angehalten.</translation>
    </message>
    <message>
        <source>the folder %1 is gone: it was removed or renamed while the video was written into it.</source>
        <translation>der Ordner %1 ist verschwunden: Er wurde entfernt oder umbenannt, während das Video hineingeschrieben wurde.</translation>
    </message>
</context>
<context>
    <name>media</name>
    <message>
        <source>No media tool is set, so it could not be started. Install ffmpeg and try again.</source>
        <translation>Es ist kein Medienwerkzeug eingestellt, daher konnte es nicht gestartet werden. Installieren Sie ffmpeg und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>The media tool &quot;%1&quot; could not be started: %2. Check that ffmpeg is installed and can be run.</source>
        <translation>Das Medienwerkzeug „%1“ konnte nicht gestartet werden: %2. Prüfen Sie, ob ffmpeg installiert ist und ausgeführt werden kann.</translation>
    </message>
    <message>
        <source>could not create pipes: %1</source>
        <translation>Pipes konnten nicht angelegt werden: %1</translation>
    </message>
    <message>
        <source>could not start %1: %2</source>
        <translation>%1 konnte nicht gestartet werden: %2</translation>
    </message>
    <message>
        <source>
The media tool did not finish within %1 seconds and was stopped - the file may be on a drive or share that does not answer
</source>
        <translation>
Das Medienwerkzeug wurde nicht innerhalb von %1 Sekunden fertig und wurde beendet – die Datei liegt vielleicht auf einem Laufwerk oder einer Freigabe, das bzw. die nicht antwortet
</translation>
    </message>
    <message>
        <source>signal %1</source>
        <translation>Signal %1</translation>
    </message>
    <message>
        <source>could not be started: %1</source>
        <translation>konnte nicht gestartet werden: %1</translation>
    </message>
    <message>
        <source>ended with status %1</source>
        <translation>endete mit dem Status %1</translation>
    </message>
    <message>
        <source>was stopped</source>
        <translation>wurde angehalten</translation>
    </message>
    <message>
        <source>was killed by the system because memory ran out (the kernel&apos;s out-of-memory killer sent SIGKILL)</source>
        <translation>wurde vom System beendet, weil der Speicher ausging (der Speicherwächter des Kernels sandte SIGKILL)</translation>
    </message>
    <message>
        <source>was killed by a signal from outside (%1)</source>
        <translation>wurde von außen durch ein Signal beendet (%1)</translation>
    </message>
    <message>
        <source>crashed (%1)</source>
        <translation>ist abgestürzt (%1)</translation>
    </message>
    <message>
        <source>crashed</source>
        <translation>ist abgestürzt</translation>
    </message>
</context>
<context>
    <name>memory</name>
    <message>
        <source>the memory limit of the control group this program runs in</source>
        <translation>die Speichergrenze der Kontrollgruppe, in der dieses Programm läuft</translation>
    </message>
    <message>
        <source>the computer&apos;s memory</source>
        <translation>der Arbeitsspeicher des Computers</translation>
    </message>
</context>
<context>
    <name>opening</name>
    <message>
        <source>Videos (%1)</source>
        <translation>Videos (%1)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
</context>
</TS>
