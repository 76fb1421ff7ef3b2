// The reader of the "Sound" and "Music" elements of the sound scripts.
#include "KiveSoundSdl.h"

#include "KiveError.h"
#include "KiveRoot.h"

namespace kive {

const std::string Sound_Xml_Handler::sound_element_ = "Sound";
const std::string Sound_Xml_Handler::sound_name_attribute = "Name";
const std::string Sound_Xml_Handler::sound_file_attribute = "Soundfile";
const std::string Sound_Xml_Handler::music_element_ = "Music";
const std::string Sound_Xml_Handler::music_name_attribute = "Name";
const std::string Sound_Xml_Handler::music_file_attribute = "Musicfile";

// Takes both managers from the root. Without a root they stay null, and parse() throws.
Sound_Xml_Handler::Sound_Xml_Handler(const std::string& file_name, std::vector<Resource*>* created)
    : file_name_(file_name), created_(created), sounds_(nullptr), music_(nullptr)
{
    if (Root* root = Root::singleton()) {
        sounds_ = root->sound_manager();
        music_ = root->music_manager();
    }
    parse();
}

// A null manager is allowed: elements of its kind are then skipped.
Sound_Xml_Handler::Sound_Xml_Handler(const std::string& file_name, std::vector<Resource*>* created,
                                     Sound_Manager* sounds, Music_Manager* music)
    : file_name_(file_name), created_(created), sounds_(sounds), music_(music)
{
    // The members are set by now, as element_start() uses them during the parse.
    parse();
}

Sound_Xml_Handler::~Sound_Xml_Handler() = default;

void Sound_Xml_Handler::parse()
{
    Root* root = Root::singleton();
    if (!root || !root->xml_parser())
        KIVE_THROW(sound_error, "root object has not been created!");
    root->xml_parser()->parse_file(*this, file_name_);
}

std::string Sound_Xml_Handler::relative_path(const std::string& file) const
{
    // The script's directory up to and including its last separator (either
    // kind, as scripts written on other systems use both); a drive letter is
    // not part of it.
    std::string::size_type cut = file_name_.find_last_of("/\\");
    // For the script "C:\snd\a.sound" and the file "hit.wav" the result is "\snd\hit.wav". A
    // script name without a separator gives the file name unchanged.
    std::string directory = cut == std::string::npos ? std::string() : file_name_.substr(0, cut + 1);
    if (directory.size() >= 2 && directory[1] == ':')
        directory.erase(0, 2);
    return directory + file;
}

void Sound_Xml_Handler::element_start(const std::string& element, const Xml_Attributes& attributes)
{
    const bool sound = element == sound_element_;
    // Elements other than the two known kinds are passed over without an error.
    if (!sound && element != music_element_)
        return;
    // A missing attribute reads as an empty string.
    const std::string name =
        attributes.get_value_as_string(sound ? sound_name_attribute : music_name_attribute, std::string());
    const std::string file =
        attributes.get_value_as_string(sound ? sound_file_attribute : music_file_attribute, std::string());

    Resource* resource = nullptr;
    if (sound && sounds_) {
        // The SDL managers throw on a name already taken; resources made from earlier elements
        // stay registered.
        resource = sounds_->create_resource(name, 0);
        // The file name setter belongs to the SDL class, not to the Resource pointer returned
        // here, hence the cast. Without a file attribute the resource is still created, only no
        // file name is set.
        if (auto* effect = dynamic_cast<Sdl_Sound_Resource*>(resource); effect && !file.empty())
            effect->set_sound_filename(relative_path(file));
    } else if (!sound && music_) {
        resource = music_->create_resource(name, 0);
        if (auto* music = dynamic_cast<Sdl_Music*>(resource); music && !file.empty())
            music->set_music_filename(relative_path(file));
    }
    // Null here means that this kind has no manager.
    if (!resource)
        return;
    // Only marks the resource as prepared; its file is read later, by load().
    resource->prepare();
    // The list is optional and gets plain pointers; the manager keeps ownership.
    if (created_)
        created_->push_back(resource);
}

} // namespace kive
